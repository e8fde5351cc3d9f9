// The main menu: which windows are shown, the display theme, the tutorials.
// It saves nothing itself; the next save of the settings takes its choices.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "gui/app/app.hpp"
#include "gui/view/window_contents.hpp"
#include "gui/widgets/theme.hpp"
#include "gui/view/tutorial.hpp"
#include "platform/toolkit/fonts.hpp"
#include "platform/toolkit/labels.hpp"

namespace {

constexpr ImU32 section_color = IM_COL32(100, 200, 255, 255);

struct ShowFlag {
  std::string_view label;
  WindowRow row;
};

constexpr std::array<ShowFlag, 5> tool_windows = {{
    {"⚙ Configuration COM", WindowRow::Config},
    {"📕 Gérer les Mémoires SQL", WindowRow::MemManager},
    {"🎚 Réglages Gains", WindowRow::Gains},
    {"📥 Import/Export CSV", WindowRow::Csv},
    {"ℹ Mini-Wiki / Info", WindowRow::Wiki},
}};

constexpr std::array<ShowFlag, 6> desk_windows = {{
    {"🎛 Double VFO & Modes", WindowRow::Vfo},
    {"📊 Réception & Métrologie", WindowRow::Mid},
    {"📋 Mémoires & Base EiBi", WindowRow::Right},
    {"📈 Spectre & Waterfall", WindowRow::Scope},
    {"🎙 Lanceur d'Appel", WindowRow::Keyer},  // the live flag; the frame copies it to show_keyer_window
    {"⏰ Horloge UTC / CET", WindowRow::Clock},
}};

struct Tutorial {
  std::string_view label;
  std::string_view file;
};

constexpr std::array<Tutorial, 3> tutorials = {{
    {"📖 Tutoriel Général", "Tutoriel géneral.html"},
    {"🛠 Tutoriel Compilation", "Tutoriel compilation.html"},
    {"🔌 Connexion com0com", "Tutoriel virtual com0com.html"},
}};

// A gap of this height between the items around it.
void space(float height) {
  ImGui::Dummy(ImVec2(0, std::max(0.0f, height - ImGui::GetStyle().ItemSpacing.y)));
}

void section_title(std::string_view text) {
  FontScope strong(FontFace::Strong, default_font_size);
  ui::label_colored(section_color, text);
  space(4);
}

void separator() {
  ImGui::Separator();
  space(6);
}

void checkboxes(App& app, std::span<const ShowFlag> flags) {
  for (const ShowFlag& f : flags) ui::checkbox(f.label, &app.windows[f.row].show);
  space(8);
}

void theme_choice(App& app) {
  for (std::size_t i = 0; i < theme_count; ++i) {
    const Theme theme = static_cast<Theme>(i);
    const bool selected = app.selected_theme == theme;
    if (selected) {
      // The selection's own colours, which ImGui's one header colour cannot give.
      const ImU32 fill = theme_color(theme_colors.selection_fill, app.selected_theme);
      ImGui::PushStyleColor(ImGuiCol_Header, fill);
      ImGui::PushStyleColor(ImGuiCol_HeaderHovered, fill);
      ImGui::PushStyleColor(ImGuiCol_HeaderActive, fill);
      ImGui::PushStyleColor(ImGuiCol_Text, theme_color(theme_colors.selection_stroke, app.selected_theme));
    }
    ImGui::PushID(static_cast<int>(i));
    const bool clicked = ui::selectable(theme_labels[i], selected);
    ImGui::PopID();
    if (selected) ImGui::PopStyleColor(4);
    if (clicked) app.selected_theme = theme;
  }
  space(8);
}

}  // namespace

// The menu's window minimum, 240 × 554, was laid out for 3 px between items
// and check boxes and buttons 18 px high; ImGui's own 4 px and 20 px (3 px of
// frame padding around our 14 px font) push the last tutorial button below it.
constexpr float menu_item_spacing = 3;
constexpr float menu_frame_padding = 2;

void menu_window_content(App& app, UiContext& ui) {
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, menu_item_spacing));
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, menu_frame_padding));
  ImGui::BeginChild("##menu_scroll", ImVec2(0, 0), false);
  section_title("⚙ Outils & Gestion");
  checkboxes(app, tool_windows);

  separator();
  section_title("💻 Bureau Flottant");
  checkboxes(app, desk_windows);

  separator();
  section_title("🎨 Style & Thème d'IHM");
  theme_choice(app);

  separator();
  section_title("📖 Guides d'Utilisation");
  for (const Tutorial& t : tutorials)
    if (ui::button(t.label)) open_tutorial(ui, t.file);
  space(10);
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
}
