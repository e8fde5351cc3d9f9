#include <array>
#include <cstdint>
#include <string_view>

#include "gui/app/app.hpp"
#include "gui/app/link.hpp"
#include "gui/app/window_contents.hpp"
#include "gui/view/widgets.hpp"
#include "platform/toolkit/labels.hpp"

namespace {

constexpr ImU32 blue = rgb(13, 71, 161);
constexpr ImU32 red = rgb(183, 28, 28);  // the levels that set the transmitted power

struct GainSlider {
  std::string_view label;
  std::uint8_t App::*level;
  ImU32 accent;
  RadioCommand (*command)(std::uint8_t level);
};

template <class Command>
RadioCommand make(std::uint8_t level) {
  return Command{level};
}

constexpr std::array<GainSlider, 11> gain_slider_table = {{
    {"Volume / AF Gain", &App::af_gain, blue, make<RadioCommand::SetAfGain>},
    {"Gain Réception RF", &App::rf_gain, blue, make<RadioCommand::SetRfGain>},
    {"Squelch", &App::squelch, blue, make<RadioCommand::SetSquelch>},
    {"Niveau Noise Blanker (NB)", &App::noise_blanker_level, blue, make<RadioCommand::SetNoiseBlankerLevel>},
    {"Niveau Noise Reduction (NR)", &App::noise_reduction_level, blue, make<RadioCommand::SetNoiseReductionLevel>},
    {"Gain Microphone", &App::mic_gain, blue, make<RadioCommand::SetMicGain>},
    {"Niveau Compresseur", &App::comp_level, blue, make<RadioCommand::SetCompLevel>},
    {"Niveau Moniteur", &App::monitor_level, blue, make<RadioCommand::SetMonitorLevel>},
    {"Puissance Émission RF", &App::rf_power, red, make<RadioCommand::SetRfPower>},
    {"Volume Carte Son USB (RX)", &App::usb_rx_level, blue, make<RadioCommand::SetUsbRxLevel>},
    {"Modulation Carte Son USB (TX)", &App::usb_tx_level, red, make<RadioCommand::SetUsbTxLevel>},
}};

void gain_sliders(App& app) {
  for (const GainSlider& s : gain_slider_table) {
    if (&s != gain_slider_table.data()) add_space(8);
    std::uint8_t& level = app.*s.level;
    if (level_slider(s.label, level, s.accent)) {
      app.last_local_change = system_clock().now();  // the radio's reports of the old level wait 500 ms
      // A level goes out as soon as the port is open; the first answer's
      // state push would bring it anyway.
      if (app.connected) send_command(app, s.command(level));
    }
  }
  add_space(12);
  const float w = ui::text_size("Fermer").x + 2 * ImGui::GetStyle().FramePadding.x;
  center_next(w);
  if (ui::button("Fermer")) app.show_gains_window = false;
  if (ClickTargets* targets = ClickTargets::current())
    targets->note("Fermer", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

}  // namespace

void gains_window_content(App& app, UiContext&) { gain_sliders(app); }
