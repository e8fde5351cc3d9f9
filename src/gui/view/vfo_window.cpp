// Before any ImGui header: the vector operators of ImVec2.
#define IMGUI_DEFINE_MATH_OPERATORS

#include "gui/view/vfo_window.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "gui/app/app.hpp"
#include "gui/app/radio_settings.hpp"
#include "gui/app/space_bar.hpp"
#include "gui/app/tuning.hpp"
#include "gui/view/window_contents.hpp"
#include "gui/widgets/widgets.hpp"
#include "platform/toolkit/labels.hpp"
#include "platform/toolkit/ui_context.hpp"

// Only exact step values get a name; any other value, such as 5000 or 0, is "Custom".
std::string_view tuning_step_name(std::uint64_t step) {
  switch (step) {
    case 1: return "1 Hz";
    case 10: return "10 Hz";
    case 100: return "100 Hz";
    case 1000: return "1 kHz";
    case 10'000: return "10 kHz";
    case 100'000: return "100 kHz";
    case 1'000'000: return "1 MHz";
    default: return "Custom";
  }
}

// Any other code gives an empty label, so the details then read "[ / FIL1]".
std::string_view mode_label(std::uint8_t mode) {
  switch (mode) {
    case mode_code::lsb: return "LSB";
    case mode_code::usb: return "USB";
    case mode_code::am: return "AM";
    case mode_code::cw: return "CW";
    case mode_code::fm: return "FM";
    default: return "";
  }
}

// The rounded decade k of the step counts from the rightmost digit, and the result indexes from
// the left. With 8 digits, step 1000 gives k 3 and index 4; step 5000 (log 3.7) rounds to k 4 and
// index 3.
std::optional<std::size_t> readout_step_digit(std::size_t digit_count, std::uint64_t step) {
  double k = std::round(std::log10(static_cast<double>(step)));
  if (!(k >= 0)) k = 0;  // a step of 0 (minus infinity) counts as 1 Hz
  // For example, a 10 kHz step (k 4) with only 4 digits has no digit to mark.
  if (k >= static_cast<double>(digit_count)) return std::nullopt;
  return digit_count - 1 - static_cast<std::size_t>(k);
}

namespace {

// --- Drawing ------------------------------------------------------------------------------

constexpr ImU32 white = rgb(255, 255, 255);
constexpr ImU32 grey = rgb(160, 160, 160);

// The text is measured in the same face and size it is drawn in, so the centring matches what
// appears.
void centred_label(FontFace face, float size, ImU32 color, std::string_view text) {
  center_next(text_extent(face, size, text).x);
  styled_label(face, size, color, text);
}

// One VFO's line: lamp, name, frequency, mode and filter, and at its end
// "actif" or the button that asks for it.
void vfo_block(const App& app, std::uint8_t vfo, std::optional<std::uint8_t>& selection) {
  // Exactly one block is active: VFO 0 when active_vfo is 0, and VFO 1 for any other value.
  const bool active = vfo == 0 ? app.active_vfo == 0 : app.active_vfo != 0;
  const FrameStyle style{.margin = {8, 6},
                         .rounding = 4,
                         .stroke = {1.0f, active ? rgb(0, 230, 118) : rgb(45, 45, 50)},
                         .fill = active ? rgb(33, 33, 38) : rgb(18, 18, 22)};
  const std::uint64_t hz = app.vfos[vfo].frequency;
  const std::uint8_t mode = app.vfos[vfo].mode;
  const std::uint8_t filter = app.vfos[vfo].filter;

  framed(style, ImGui::GetContentRegionAvail().x, [&] {
    const std::string name = vfo == 0 ? "VFO A" : "VFO B";
    const std::string frequency = fmt::format("{} MHz", format_frequency_digits(hz));
    const std::string details = fmt::format("[{} / FIL{}]", mode_label(mode), filter);
    const float button_height = ImGui::GetFontSize();  // a small button has no vertical padding
    // The row is as tall as the tallest of the lamp (12), the name, the frequency and the button;
    // the smaller details text is not counted.
    const float height = std::max({12.0f, text_extent(FontFace::Strong, 12, name).y,
                                   text_extent(FontFace::MonospaceStrong, 13, frequency).y, button_height});
    CenteredRow row(height);
    row.item(12, 0);
    small_led(active);
    row.item(text_extent(FontFace::Strong, 12, name).y, ImGui::GetStyle().ItemSpacing.x + 2);
    styled_label(FontFace::Strong, 12, active ? white : grey, name);
    row.item(text_extent(FontFace::MonospaceStrong, 13, frequency).y, ImGui::GetStyle().ItemSpacing.x + 6);
    styled_label(FontFace::MonospaceStrong, 13, white, frequency);
    row.item(text_extent(FontFace::Proportional, 10, details).y, ImGui::GetStyle().ItemSpacing.x);
    styled_label(FontFace::Proportional, 10, grey, details);
    if (active) {
      const ImVec2 size = text_extent(FontFace::Italic, 10, "actif");
      row.item_right(size.x, size.y);
      styled_label(FontFace::Italic, 10, rgb(0, 255, 0), "actif");
    } else {
      // The width is the text plus frame padding on both sides; the height is the text's alone
      // (see button_height).
      const ImVec2 size = ui::text_size("Activer") + ImVec2(2 * ImGui::GetStyle().FramePadding.x, 0);
      row.item_right(size.x, size.y);
      // Gives each block's button its own ID, whichever VFO shows it.
      ImGui::PushID(vfo);
      // The choice is only recorded here. vfo_panel applies it after both blocks are drawn, so
      // both read the same active_vfo in this frame.
      if (ui::small_button("Activer")) selection = vfo;
      ImGui::PopID();
      if (ClickTargets* targets = ClickTargets::current())
        targets->note("Activer", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    }
    row.end();
  });
}

void readout(App& app) {
  const FrameStyle style{.margin = {14, 18}, .rounding = 6, .stroke = {3.0f, rgb(40, 40, 45)}, .fill = rgb(5, 12, 8)};
  framed(style, ImGui::GetContentRegionAvail().x, [&] {
    const FrequencyDigits groups = frequency_digit_groups(app.vfo().frequency);
    // Every quarter second while the pointer is over the panel.
    const bool blink = app.vfo_panel_hovered && static_cast<long long>(ImGui::GetTime() * 4) % 2 == 0;
    center_next(frequency_digits_width(groups.digits, groups.dots));
    // The marked digit comes from the step's decade; no digit is marked when the step lies beyond
    // the digits.
    frequency_digits(groups.digits, groups.dots, readout_step_digit(groups.digits.size(), app.vfo_step), blink,
                     app.vfo_step);
    add_space(4);
    centred_label(FontFace::Italic, 11, rgb(80, 180, 120),
                  fmt::format("TUNING STEP: {}", tuning_step_name(app.vfo_step)));
  });
}

void vfo_operations(App& app) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, ImGui::GetStyle().ItemSpacing.y));
  // Three buttons plus two 6 px gaps fill the width exactly: 372 available gives 120 per button.
  const float w = (ImGui::GetContentRegionAvail().x - 12) / 3;
  if (push_button("A / B", false, w, 22)) swap_vfo(app);
  ImGui::SameLine();
  if (push_button("A = B", false, w, 22)) copy_vfo(app);
  ImGui::SameLine();
  if (push_button("SPLIT", app.split_active, w, 22)) toggle_split(app);
  ImGui::PopStyleVar();
}

void mode_rows(App& app) {
  struct ModeButton {
    std::string_view text;
    std::uint8_t mode;
  };
  constexpr ModeButton first_row[] = {{"LSB", mode_code::lsb}, {"USB", mode_code::usb}, {"CW", mode_code::cw}};
  constexpr ModeButton second_row[] = {{"AM", mode_code::am}, {"FM", mode_code::fm}};
  const float w = (ImGui::GetContentRegionAvail().x - 12) / 3;
  const float gap = 6 + 4;

  for (const ModeButton& b : first_row) {
    // Compared by address, so every button except the first goes on the same line.
    if (&b != first_row) ImGui::SameLine(0, gap);
    if (push_button(b.text, app.vfo().mode == b.mode, w, 20)) choose_mode(app, b.mode);
  }
  add_space(6);
  // The second row uses the same width and gap, so AM, FM and DATA line up under LSB, USB and CW.
  for (const ModeButton& b : second_row) {
    if (&b != second_row) ImGui::SameLine(0, gap);
    if (push_button(b.text, app.vfo().mode == b.mode, w, 20)) choose_mode(app, b.mode);
  }
  ImGui::SameLine(0, gap);
  if (push_button("DATA (D)", app.vfo().is_data_mode, w, 20)) toggle_data_mode(app);
}

void vfo_display(App& app, std::optional<std::uint8_t>& selection) {
  centred_label(FontFace::Strong, default_font_size, caption_color(), "ETAT DOUBLE VFO");
  add_space(5);
  vfo_block(app, 0, selection);
  add_space(4);
  vfo_block(app, 1, selection);
  add_space(8);
  readout(app);
  add_space(12);
  center_next(120);
  tuning_knob(app);
  add_space(10);
  separator_line(6);
  vfo_operations(app);
  add_space(8);
  separator_line(6);
  centred_label(FontFace::Strong, default_font_size, rgb(100, 200, 255), "MODE & DATA");
  add_space(6);
  mode_rows(app);
}

void tx_control_row(App& app, float width) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, ImGui::GetStyle().ItemSpacing.y));
  // Transmission takes precedence; otherwise the link's sync chooses between RX ACTIF and RX
  // VEILLE.
  const char* state = app.is_transmitting ? "TX ACTIF" : app.link.synced ? "RX ACTIF" : "RX VEILLE";
  // The main button leaves 76 px: 6 for the spacing and 70 for the lock button. At width 400 it is
  // 324 wide.
  if (push_button(state, app.is_transmitting, width - 76, 32)) toggle_transmit(app);
  ImGui::SameLine();
  if (push_button(app.tx_lock ? "LOCK\nON" : "LOCK\nOFF", app.tx_lock, 70, 32)) toggle_tx_lock(app);
  ImGui::PopStyleVar();
}

// True while the pointer is inside r over this window, even when an active item holds the mouse; r
// is tested unclipped.
bool pointer_over(const ImRect& r) {
  return ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
         ImGui::IsMouseHoveringRect(r.Min, r.Max, false);
}

void vfo_panel(App& app) {
  const float avail = ImGui::GetContentRegionAvail().x;
  // The panel is at most 400 px wide and centred. With 600 available, left moves 100 px in; with
  // 300, it stays put.
  const float width = std::min(avail, 400.0f);
  const float left = ImGui::GetCursorPosX() + std::max(avail - width, 0.0f) * 0.5f;
  std::optional<std::uint8_t> selection;
  ImGui::SetCursorPosX(left);
  const ImRect frame = framed(panel_frame_style(app.selected_theme), width, [&] { vfo_display(app, selection); });
  // readout reads this during the next frame's drawing; vfo_window_input, called after this
  // content, reads it in the same frame.
  app.vfo_panel_hovered = pointer_over(frame);
  if (selection) select_vfo(app, *selection);
  add_space(10);
  ImGui::SetCursorPosX(left);
  tx_control_row(app, width);
}

}  // namespace

void vfo_window_content(App& app, UiContext&) { vfo_panel(app); }

void vfo_window_input(App& app, UiContext& ui) {
  const ViewportInput& input = ui.input();
  // Wheel and arrow-key tuning need both the pointer over the panel and a synced link.
  if (app.vfo_panel_hovered && app.link.synced) {
    ui.request_repaint_after(std::chrono::milliseconds(150));  // keeps the readout and the blink live
    // One step per frame, whatever the wheel's amount.
    step_with_wheel(app, input.wheel_delta, app.vfo_step);
    // Arrow keys are left to a widget that holds the keyboard, such as a text field.
    if (!input.widget_has_keyboard_focus) step_with_arrow_keys(app, input);
  }
  // The Space bar is handled whether or not the panel is hovered or the link is synced.
  space_bar_in_viewport(app, ui, "vfo_window");
}
