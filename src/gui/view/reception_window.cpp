/*
 * Draws the reception window as three framed blocks stacked 10 px apart: the receive settings, the
 * meters and a button that toggles the gains window. Each setting button appears pressed when it
 * matches the App's current value, and a click calls the matching choose_ or toggle_ function.
 * While transmitting, the meters show four transmit readings. Otherwise they show only the
 * S-meter, coloured by s_meter_color from its own reading.
 */
#include "gui/view/reception_window.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "gui/app/app.hpp"
#include "gui/app/radio_settings.hpp"
#include "gui/app/tuning.hpp"
#include "gui/view/window_contents.hpp"
#include "gui/widgets/widgets.hpp"
#include "platform/toolkit/labels.hpp"

ImU32 s_meter_color(std::uint8_t reading) {
  // The reading is scaled to 0–1 with 241 as the full scale, and higher readings are capped at 1.
  const double t = std::min(reading / 241.0, 1.0);
  auto component = [](double v) { return static_cast<int>(std::clamp(v, 0.0, 255.0)); };  // truncated
  // The first half blends red up and blue down. For example, reading 120 gives t≈0.498 and
  // u≈0.996, which yields rgb(253, 215, 0).
  if (t < 0.5) {
    const double u = 2 * t;
    return rgb(component(255 * u), component(230 - 15 * u), component(118 * (1 - u)));
  }
  // The second half keeps red at 255, fades green to 0 and raises blue to 40, so a reading of 241
  // or more gives rgb(255, 0, 40).
  const double u = 2 * t - 1;
  return rgb(255, component(215 * (1 - u)), component(40 * u));
}

namespace {

constexpr ImU32 section_color = rgb(100, 200, 255);
constexpr float label_width = 54;
constexpr float button_height = 22;

// The row's label centred in its cell, in the default text style.
void row_label(std::string_view text) {
  // The Dummy reserves a fixed 54 × 22 cell so the buttons line up across rows. The text is then
  // centred in the cell and rounded to whole pixels.
  ImGui::Dummy(ImVec2(label_width, button_height));
  const ImRect cell(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  const ImVec2 size = ui::text_size(text);
  const ImVec2 at(std::round(cell.GetCenter().x - size.x * 0.5f), std::round(cell.GetCenter().y - size.y * 0.5f));
  ui::draw_text(ImGui::GetWindowDrawList(), nullptr, 0, at, ImGui::GetColorU32(ImGuiCol_Text), text);
}

struct Choice {
  std::string_view text;
  std::uint8_t value;
};

// A labelled row of three buttons, the one holding the current value selected.
template <class Choose>
void choice_row(std::string_view label, const Choice (&choices)[3], std::uint8_t current, float w3, Choose choose) {
  row_label(label);
  for (const Choice& c : choices) {
    ImGui::SameLine();
    if (push_button(c.text, current == c.value, w3, button_height)) choose(c.value);
  }
}

void receive_chain(App& app) {
  styled_label(FontFace::Strong, default_font_size, section_color, "FILTRES & RÉCEPTION");
  add_space(8);
  const float w = ImGui::GetContentRegionAvail().x;
  // Three buttons share the width left after the label and two 6 px gaps. For example, a 300 px
  // width gives (300 − 54 − 12) / 3 − 2 = 76 px, and no width goes below 10.
  const float w3 = std::max((w - label_width - 12) / 3 - 2, 10.0f);
  // Two buttons share the width left after one 6 px gap, so a 300 px width gives 145 px each.
  const float w2 = std::max((w - 6) / 2 - 2, 10.0f);

  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, ImGui::GetStyle().ItemSpacing.y));
  constexpr Choice filters[] = {{"FIL1", 1}, {"FIL2", 2}, {"FIL3", 3}};
  // The filter highlight follows the active VFO's filter, while preamp and AGC come from App
  // fields.
  choice_row("Filtre:", filters, app.vfo().filter, w3, [&](std::uint8_t v) { choose_filter(app, v); });
  add_space(6);
  constexpr Choice preamps[] = {{"OFF", 0}, {"AMP1", 1}, {"AMP2", 2}};
  choice_row("P.AMP:", preamps, app.preamp, w3, [&](std::uint8_t v) { choose_preamp(app, v); });
  add_space(6);
  constexpr Choice agcs[] = {{"FAST", 1}, {"MID", 2}, {"SLOW", 3}};
  choice_row("AGC:", agcs, app.agc, w3, [&](std::uint8_t v) { choose_agc(app, v); });
  ImGui::PopStyleVar();

  add_space(8);
  separator_line(6);
  add_space(8);

  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, ImGui::GetStyle().ItemSpacing.y));
  if (push_button("NOISE BLANKER", app.noise_blanker, w2, button_height))
    toggle_noise_blanker(app);
  ImGui::SameLine();
  if (push_button("NOISE REDUCTION", app.noise_reduction, w2, button_height))
    toggle_noise_reduction(app);
  add_space(6);
  if (push_button("ATT 20dB", app.attenuator, w2, button_height))
    toggle_attenuator(app);
  ImGui::SameLine();
  if (push_button("TUNER INT.", app.tuner, w2, button_height)) toggle_tuner(app);
  ImGui::PopStyleVar();
}

void meters(const App& app) {
  styled_label(FontFace::Strong, default_font_size, section_color, "MÉTROLOGIE");
  add_space(6);
  // Which meter set is shown is decided each frame from is_transmitting.
  if (app.is_transmitting) {
    led_bar_meter("Puissance Émission (PO)", app.meter_po, meter_scales.po, rgb(255, 110, 64));
    add_space(6);
    led_bar_meter("Rapport d'Ondes Stationnaires (SWR)", app.meter_swr, meter_scales.swr, rgb(245, 0, 87));
    add_space(6);
    led_bar_meter("Contrôle ALC", app.meter_alc, meter_scales.alc, rgb(41, 182, 246));
    add_space(6);
    led_bar_meter("Taux de Compression (COMP)", app.meter_comp, meter_scales.comp, rgb(255, 235, 59));
  } else {
    led_bar_meter("Indicateur Signal (S-Meter / RX)", app.meter_s, meter_scales.s, s_meter_color(app.meter_s));
  }
}

void gains_button(App& app) {
  bool& shown = app.windows[WindowRow::Gains].show;
  // The button shows the gains window's visibility and flips it directly. No App function is
  // called.
  if (push_button("REGLAGES GAINS & PUISSANCE", shown, ImGui::GetContentRegionAvail().x, 26)) shown = !shown;
}

void reception_panel(App& app) {
  const FrameStyle style = panel_frame_style(app.selected_theme);
  const float width = ImGui::GetContentRegionAvail().x;
  framed(style, width, [&] { receive_chain(app); });
  add_space(10);
  framed(style, width, [&] { meters(app); });
  add_space(10);
  framed(style, width, [&] { gains_button(app); });
}

}  // namespace

void reception_window_content(App& app, UiContext&) { reception_panel(app); }
