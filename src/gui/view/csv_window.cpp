// The CSV window: one group per table with its file name and its export and
// import buttons, and the status line of the last operation.
#include <imgui.h>

#include <string>
#include <string_view>

#include "gui/app/csv_restore.hpp"
#include "gui/view/window_contents.hpp"
#include "gui/widgets/text_field.hpp"
#include "gui/widgets/theme.hpp"
#include "gui/widgets/widgets.hpp"
#include "platform/toolkit/labels.hpp"

// These three sections are passed to backup_group as function pointers, so each group wires its
// own export and import operations.
void settings_csv_section(App& app);
void memories_csv_section(App& app);
void eibi_csv_section(App& app);

namespace {

// A single-line field of the available width.
void path_field(const char* id, std::string& text) { text_field(id, nullptr, text, -1); }

void export_import_buttons(App& app, void (*export_op)(App&), void (*import_op)(App&)) {
  // Each operation runs at once, in the frame of the click.
  if (ui::button("Exporter")) export_op(app);
  ImGui::SameLine();
  if (ui::button("Importer")) import_op(app);
}

void backup_group(App& app, std::string_view title, const char* field_id, std::string& path,
                  void (*section)(App&)) {
  const FrameStyle group{.margin = {6, 6}, .rounding = 2, .stroke = {1.0f, noninteractive_bg_stroke(app.selected_theme).color}};
  // Scoping by field_id keeps the three groups' identical "Exporter" and "Importer" buttons from
  // sharing an ID.
  ImGui::PushID(field_id);
  // The frame spans the full available width and holds the title, the file field and the buttons.
  framed(group, ImGui::GetContentRegionAvail().x, [&] {
    styled_label(FontFace::Strong, default_font_size, ImGui::GetColorU32(ImGuiCol_Text), title);
    ImGui::AlignTextToFramePadding();
    ui::label("Fichier :");
    ImGui::SameLine();
    path_field(field_id, path);
    section(app);
  });
  ImGui::PopID();
}

}  // namespace

void settings_csv_section(App& app) { export_import_buttons(app, export_settings, import_settings); }
void memories_csv_section(App& app) { export_import_buttons(app, export_memories, import_memories); }
void eibi_csv_section(App& app) { export_import_buttons(app, export_eibi, import_eibi); }

void csv_window_content(App& app, UiContext&) {
  const ImU32 title_color = is_light_theme(app.selected_theme) ? rgb(13, 71, 161) : rgb(100, 200, 255);
  styled_label(FontFace::Strong, default_font_size, title_color, "Gestion des Backups CSV");
  add_space(5);
  backup_group(app, "Réglages (settings)", "##settings_csv_path", app.settings_csv_path, settings_csv_section);
  add_space(5);
  backup_group(app, "Mémoires (memories)", "##memories_csv_path", app.memories_csv_path, memories_csv_section);
  add_space(5);
  backup_group(app, "Base mondiale EiBi (eibi)", "##eibi_csv_path", app.eibi_csv_path, eibi_csv_section);
  add_space(10);
  separator_line(6);
  // Shows app.csv_status, the text left by the last export or import.
  styled_label(FontFace::Italic, default_font_size, rgb(255, 255, 0), "Statut : " + app.csv_status);
}
