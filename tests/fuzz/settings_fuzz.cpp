// The settings reading rules over stored texts of any kind, one value (or
// none) per key: the data model's limits hold whatever was stored, a text key
// keeps its text, a flag is set by "1" alone, and what is written back reads
// back to the very same texts.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/fuzz_check.hpp"
#include "gui/app/app.hpp"
#include "gui/app/settings_keys.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  SettingsMap stored;
  for (const auto& key : settings_keys) {
    if (input.remaining_bytes() == 0) break;
    if (input.ConsumeBool()) stored.emplace(std::string(key.key()), input.ConsumeRandomLengthString(64));
  }

  App app;
  read_settings(app, stored);

  const auto& w = app.waterfall;
  FUZZ_CHECK(w.scope_waterfall_width >= 1 && w.scope_waterfall_width <= max_waterfall_side, "waterfall width");
  FUZZ_CHECK(w.scope_waterfall_height >= 1 && w.scope_waterfall_height <= max_waterfall_side, "waterfall height");
  for (const KeyerSlot& slot : app.keyer.keyer_slots) {
    FUZZ_CHECK(std::isfinite(slot.duration) && slot.duration >= 0 && slot.duration <= max_keyer_seconds,
               "slot duration");
    FUZZ_CHECK(std::isfinite(slot.interval) && slot.interval >= 0 && slot.interval <= max_keyer_seconds,
               "slot interval");
  }
  // The single-VFO keys are only the defaults of each VFO's own keys and are
  // written from the active VFO.
  const bool on_b = app.active_vfo != 0;
  const std::pair<std::string_view, std::string_view> from_active_vfo[] = {
      {"frequency", on_b ? "frequency_b" : "frequency_a"},
      {"mode", on_b ? "mode_b" : "mode_a"},
      {"filter", on_b ? "filter_b" : "filter_a"},
      {"is_data_mode", on_b ? "is_data_mode_b" : "is_data_mode_a"},
  };
  for (const auto& [single, own] : from_active_vfo)
    FUZZ_CHECK(setting_text(app, *find_settings_key(single)) == setting_text(app, *find_settings_key(own)),
               "a single-VFO key not written from the active VFO");
  for (const auto& key : settings_keys) {
    const auto found = stored.find(std::string(key.key()));
    if (found == stored.end()) continue;
    if (std::any_of(std::begin(from_active_vfo), std::end(from_active_vfo),
                    [&](const auto& pair) { return pair.first == key.key(); }))
      continue;
    const std::string text = setting_text(app, key);
    if (key.kind == SettingKind::Text) FUZZ_CHECK(text == found->second, "a text key changed its text");
    if (key.kind == SettingKind::Boolean) FUZZ_CHECK(text == (found->second == "1" ? "1" : "0"), "a flag read wrong");
  }

  // Saved and read again, every key keeps its text.
  const SettingsPairs pairs = settings_pairs(app);
  FUZZ_CHECK(pairs.size() == settings_key_count, "not one pair per key");
  SettingsMap saved;
  for (const auto& [key, value] : pairs) saved.emplace(key, value);
  FUZZ_CHECK(saved.size() == settings_key_count, "a key written twice");
  App again;
  read_settings(again, saved);
  FUZZ_CHECK(settings_pairs(again) == pairs, "what is written does not read back the same");
  return 0;
}
