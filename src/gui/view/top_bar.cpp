// The main strip: the top bar (menu toggle, version, link state and the link
// buttons at its right end) and the empty desktop below it.
#include <fmt/format.h>
#include <imgui.h>

#include <string>

#include "gui/app/app.hpp"
#include "gui/app/floating_windows.hpp"
#include "gui/app/link.hpp"
#include "gui/app/strip_contents.hpp"
#include "gui/app/version.hpp"
#include "gui/view/top_bar.hpp"
#include "gui/view/widgets.hpp"
#include "platform/toolkit/fonts.hpp"
#include "platform/toolkit/labels.hpp"
#include "platform/toolkit/ui_context.hpp"

namespace {

constexpr float row_height = 22;
constexpr float separator_width = 1;

// Items of the bar share one row of row_height, each centred on it.
void at_row_centre(float row_top, float item_height) {
  ImGui::SetCursorPosY(row_top + (row_height - item_height) * 0.5f);
}

void vertical_separator(float row_top) {
  ImGui::SameLine();
  ImGui::SetCursorPosY(row_top);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y), ImVec2(p.x, p.y + row_height),
                                      ImGui::GetColorU32(ImGuiCol_Separator), separator_width);
  ImGui::Dummy(ImVec2(separator_width, row_height));
  ImGui::SameLine();
}

float text_button_width(std::string_view text) {
  return ui::text_size(text).x + 2 * ImGui::GetStyle().FramePadding.x;
}

// The link buttons, laid out from the strip's right edge leftwards: the
// connect (or disconnect) button at the edge, "Recentrer 🚨", then the power
// button.
void link_buttons(App& app, UiContext& ui, float row_top) {
  const bool online = app.connected;
  const char* link_label = online ? " Déconnecter " : " Connecter le Transceiver ";
  const bool power_off = online && app.synced;
  const char* power_label = power_off ? "Éteindre" : "Allumer";

  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float width = 85 + 90 + text_button_width(link_label) + 2 * separator_width + 4 * spacing;
  const float right = ImGui::GetWindowContentRegionMax().x;
  ImGui::SameLine();
  if (ImGui::GetCursorPosX() < right - width) ImGui::SetCursorPosX(right - width);

  const LinkContext link{ui.repaint_handle(), nullptr};
  at_row_centre(row_top, row_height);
  if (push_button(power_label, power_off, 85, row_height)) {
    if (power_off)
      power_off_clicked(app);
    else
      power_on_clicked(app, link);
  }
  vertical_separator(row_top);
  at_row_centre(row_top, row_height);
  if (push_button("Recentrer 🚨", false, 90, row_height)) recenter_windows(app);
  vertical_separator(row_top);
  at_row_centre(row_top, ImGui::GetFrameHeight());
  if (ui::button(link_label)) {
    if (online)
      disconnect_clicked(app);
    else
      connect_clicked(app, link);
  }
}

void desktop_label() {
  FontScope italic(FontFace::Italic, default_font_size);
  const std::string_view text = "Zorvane - Bureau Virtuel Flottant";
  const ImVec2 size = ui::text_size(text);
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 start = ImGui::GetCursorPos();
  ImGui::SetCursorPos(ImVec2(start.x + (avail.x - size.x) * 0.5f, start.y + (avail.y - size.y) * 0.5f));
  ui::label_colored(IM_COL32(38, 38, 43, 255), text);
}

}  // namespace

LinkStatus link_status(const App& app) {
  if (!app.connected) return {fmt::format("OFFLINE (Prêt sur {})", app.port_name), IM_COL32(220, 220, 220, 255)};
  if (!app.synced) return {fmt::format("ONLINE ({} Connecté - Poste OFF)", app.port_name), IM_COL32(255, 145, 0, 255)};
  return {fmt::format("ONLINE (Icom {} : {} @ {} bauds)", radio_model_text(app.selected_radio), app.port_name,
                      app.baud_rate),
          IM_COL32(0, 255, 0, 255)};
}

void draw_top_bar(App& app, UiContext& ui) {
  const float row_top = ImGui::GetCursorPosY();
  const float text_height = ImGui::GetTextLineHeight();

  const bool menu_was_shown = app.show_menu_window;
  if (push_button("📂 Menu Principal", menu_was_shown, 130, row_height)) {
    app.show_menu_window = !menu_was_shown;
    if (menu_was_shown) app.menu_window_open = false;
  }
  vertical_separator(row_top);

  std::string version = "v";
  format_version(version);
  at_row_centre(row_top, text_height);
  ui::label_colored(IM_COL32(96, 96, 96, 255), version);
  vertical_separator(row_top);

  at_row_centre(row_top, 14);
  status_led(app.connected && app.synced);
  ImGui::SameLine(0, 2);

  const LinkStatus link = link_status(app);
  at_row_centre(row_top, text_height);
  ui::label_colored(link.color, link.text);

  link_buttons(app, ui, row_top);
}

void draw_desktop() { desktop_label(); }
