/*
 * Draws the gains window as one slider per entry of a fixed table of radio levels, followed by a
 * centred button that hides the window. Each slider edits the value that level_field gives for its
 * level, and level_changed runs for that level only when the slider reports a change. The close
 * button's rectangle is recorded when a ClickTargets collector is active.
 */
#include <array>
#include <cstdint>
#include <string_view>

#include "gui/app/app.hpp"
#include "gui/app/radio_settings.hpp"
#include "gui/view/window_contents.hpp"
#include "gui/widgets/widgets.hpp"
#include "platform/toolkit/labels.hpp"

namespace {

constexpr ImU32 blue = rgb(13, 71, 161);
constexpr ImU32 red = rgb(183, 28, 28);  // the levels that set the transmitted power

struct GainSlider {
  std::string_view label;
  Level level;
  ImU32 accent;
};

constexpr std::array<GainSlider, 11> gain_slider_table = {{
    {"Volume / AF Gain", Level::AfGain, blue},
    {"Gain Réception RF", Level::RfGain, blue},
    {"Squelch", Level::Squelch, blue},
    {"Niveau Noise Blanker (NB)", Level::NoiseBlankerLevel, blue},
    {"Niveau Noise Reduction (NR)", Level::NoiseReductionLevel, blue},
    {"Gain Microphone", Level::MicGain, blue},
    {"Niveau Compresseur", Level::CompLevel, blue},
    {"Niveau Moniteur", Level::MonitorLevel, blue},
    {"Puissance Émission RF", Level::RfPower, red},
    {"Volume Carte Son USB (RX)", Level::UsbRxLevel, blue},
    {"Modulation Carte Son USB (TX)", Level::UsbTxLevel, red},
}};

void gain_sliders(App& app) {
  for (const GainSlider& s : gain_slider_table) {
    // The 8 px gap goes before every entry except the first, found by comparing the entry's
    // address with the array's start.
    if (&s != gain_slider_table.data()) add_space(8);
    if (level_slider(s.label, level_field(app, s.level), s.accent)) level_changed(app, s.level);
  }
  add_space(12);
  // The width is computed before drawing, as the text width plus frame padding on both sides, so
  // that center_next can place the button.
  const float w = ui::text_size("Fermer").x + 2 * ImGui::GetStyle().FramePadding.x;
  center_next(w);
  if (ui::button("Fermer")) app.windows[WindowRow::Gains].show = false;
  if (ClickTargets* targets = ClickTargets::current())
    targets->note("Fermer", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

}  // namespace

void gains_window_content(App& app, UiContext&) { gain_sliders(app); }
