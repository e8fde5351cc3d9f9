// The main strip: the top bar (menu toggle, version, link state and the link
// buttons at its right end) and the empty desktop below it.
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string>

#include "gui/app/app.hpp"
#include "gui/app/floating_windows.hpp"
#include "gui/app/link.hpp"
#include "gui/view/window_contents.hpp"
#include "gui/app/version.hpp"
#include "gui/view/top_bar.hpp"
#include "gui/widgets/widgets.hpp"
#include "platform/toolkit/fonts.hpp"
#include "platform/toolkit/labels.hpp"
#include "platform/toolkit/ui_context.hpp"

namespace {

// This is the shared row height that every item in the bar is centred on.
constexpr float row_height = 22;
constexpr float separator_width = 1;

// Items of the bar share one row of row_height, each centred on it.
void at_row_centre(float row_top, float item_height) {
  // For example, a 16 px text on the 22 px row is placed 3 px below row_top.
  ImGui::SetCursorPosY(row_top + (row_height - item_height) * 0.5f);
}

// The separator is a 1 px line the full row height at the cursor. A Dummy of the same width
// reserves its room so that the next item follows on the same line.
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

struct LinkButtons {
  const char* link_label;  // connect or disconnect
  bool power_off;          // "Éteindre" rather than "Allumer"
};

// The power button offers "Éteindre" only when the link is both connected and synced. A connected
// but unsynced link still offers "Allumer".
LinkButtons link_buttons_of(const App& app) {
  return {app.link.connected ? " Déconnecter " : " Connecter le Transceiver ", app.link.connected && app.link.synced};
}

// From the strip's right edge leftwards: the connect (or disconnect) button
// at the edge, a separator, "Recentrer 🚨", a separator, the power button.
// Returns the left end of the whole group.
float link_buttons(App& app, UiContext& ui, float row_top, bool draw) {
  const LinkButtons b = link_buttons_of(app);
  const char* power_label = b.power_off ? "Éteindre" : "Allumer";
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Items are placed right to left: x starts at the content region's right edge, and each
  // placement subtracts the item's width before drawing at x.
  float x = ImGui::GetWindowContentRegionMax().x;
  auto place = [&](float width, float item_height) {
    x -= width;
    // With draw false, only x moves, so the call returns the group's left end without drawing
    // anything.
    if (!draw) return;
    ImGui::SameLine();
    ImGui::SetCursorPosX(x);
    at_row_centre(row_top, item_height);
  };
  // Each separator takes one spacing, 1 px and another spacing. With 8 px spacing and a 100 px
  // link button, the group starts 100 + 17 + 90 + 17 + 85 = 309 px left of the edge.
  auto separator_at = [&] {
    x -= spacing;
    place(separator_width, row_height);
    x -= spacing;
    if (!draw) return;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y), ImVec2(p.x, p.y + row_height),
                                        ImGui::GetColorU32(ImGuiCol_Separator), separator_width);
    ImGui::Dummy(ImVec2(separator_width, row_height));
  };
  const LinkContext link{ui.repaint_handle()};

  place(text_button_width(b.link_label), ImGui::GetFrameHeight());
  if (draw) {
    const bool clicked = ui::button(b.link_label);
    if (ClickTargets* targets = ClickTargets::current())
      targets->note(b.link_label, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    // The same button disconnects or connects depending on the link's current state.
    if (clicked) {
      if (app.link.connected)
        disconnect_clicked(app);
      else
        connect_clicked(app, link);
    }
  }
  separator_at();
  place(90, row_height);
  if (draw && push_button("Recentrer 🚨", false, 90, row_height)) recenter_windows(app, ui);
  separator_at();
  place(85, row_height);
  if (draw && push_button(power_label, b.power_off, 85, row_height)) {
    if (b.power_off)
      power_off_clicked(app);
    else
      power_on_clicked(app, link);
  }
  return x;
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
  // There are three states: offline (grey), connected with the radio not yet synced (orange), and
  // synced (green, with the radio model and baud rate).
  if (!app.link.connected) return {fmt::format("OFFLINE (Prêt sur {})", app.port_name), IM_COL32(220, 220, 220, 255)};
  if (!app.link.synced)
    return {fmt::format("ONLINE ({} Connecté - Poste OFF)", app.port_name), IM_COL32(255, 145, 0, 255)};
  return {fmt::format("ONLINE (Icom {} : {} @ {} bauds)", radio_model_text(app.selected_radio), app.port_name,
                      app.baud_rate),
          IM_COL32(0, 255, 0, 255)};
}

void draw_top_bar(App& app, UiContext& ui) {
  const float row_top = ImGui::GetCursorPosY();
  const float text_height = ImGui::GetTextLineHeight();

  WindowState& menu = app.windows[WindowRow::Menu];
  // Hiding the menu with this button also clears its open flag, while showing it only sets show.
  const bool menu_was_shown = menu.show;
  if (push_button("📂 Menu Principal", menu_was_shown, 130, row_height)) {
    menu.show = !menu_was_shown;
    if (menu_was_shown) menu.open = false;
  }
  vertical_separator(row_top);

  std::string version = "v";
  format_version(version);
  at_row_centre(row_top, text_height);
  ui::label_colored(IM_COL32(96, 96, 96, 255), version);
  vertical_separator(row_top);

  // The LED is centred as a 14 px item, and SameLine(0, 2) then keeps the status text 2 px after
  // it.
  at_row_centre(row_top, 14);
  status_led(app.link.connected && app.link.synced);
  ImGui::SameLine(0, 2);

  // The status text takes the room the link buttons leave, cut when it does not fit.
  const LinkStatus link = link_status(app);
  // This is the measuring pass: it gives the buttons' left end so the status text can be cut to
  // the room before it. The drawing pass comes at the end.
  const float buttons_left = link_buttons(app, ui, row_top, false);
  // The room is the buttons' left end minus one item spacing and minus the current cursor x.
  const float room = buttons_left - ImGui::GetStyle().ItemSpacing.x - ImGui::GetCursorPosX();
  const std::string shown = fit_text(link.text, room);
  at_row_centre(row_top, text_height);
  ui::label_colored(link.color, shown);
  if (shown != link.text && ImGui::IsItemHovered()) {
    // Over the cut text, kept inside the strip: a tip cannot leave its window.
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 at = ImGui::GetItemRectMin();
    const float tip_width = ui::text_size(link.text).x + 2 * style.WindowPadding.x;
    // The tip is placed over the cut text and its x is clamped to between 0 and the display width
    // minus the tip's width, so the full text stays on screen.
    const float x = std::max(0.0f, std::min(at.x - style.WindowPadding.x, ImGui::GetIO().DisplaySize.x - tip_width));
    ImGui::SetNextWindowPos(ImVec2(x, std::max(0.0f, at.y - style.WindowPadding.y)));
    ui::tooltip(link.text);
  }

  link_buttons(app, ui, row_top, true);
}

std::string fit_text(std::string_view text, float width) {
  // A text that already fits is returned whole, with no ellipsis.
  if (ui::text_size(text).x <= width) return std::string(text);
  constexpr std::string_view ellipsis = "…";
  // Cut at code point boundaries, from the end, until the rest and "…" fit.
  std::size_t end = text.size();
  while (end > 0) {
    // Each step goes back one byte and then over any continuation bytes (10xxxxxx), so the cut
    // never splits a UTF-8 sequence.
    do --end;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    std::string cut(text.substr(0, end));
    cut += ellipsis;
    if (ui::text_size(cut).x <= width) return cut;
  }
  // When not even a one-character prefix fits with the ellipsis, the ellipsis alone is returned,
  // whether or not it fits.
  return std::string(ellipsis);
}

void draw_desktop() { desktop_label(); }
