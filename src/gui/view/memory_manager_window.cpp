// Before any ImGui header: the vector operators of ImVec2.
#define IMGUI_DEFINE_MATH_OPERATORS

#include "gui/view/memory_manager_window.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/store.hpp"
#include "gui/app/memory_form.hpp"
#include "gui/app/tuning.hpp"
#include "gui/view/window_contents.hpp"
#include "gui/widgets/text_field.hpp"
#include "gui/widgets/widgets.hpp"
#include "platform/toolkit/labels.hpp"

// Each of the five known mode codes gets its own text, and any other code gives an empty string,
// so an unknown mode leaves the closed box blank.
std::string_view mode_box_text(std::uint8_t mode) {
  switch (mode) {
    case mode_code::lsb: return "Lsb";
    case mode_code::usb: return "Usb";
    case mode_code::am: return "Am";
    case mode_code::cw: return "Cw";
    case mode_code::fm: return "Fm";
    default: return "";
  }
}

namespace {

struct Colors {
  ImU32 title, list_heading, header_text, row_frequency, row_tag, row_name, hover_fill;
};

// Light themes get dark text on a blue title, and the other themes get light text. The hover fill
// is a faint premultiplied tint in both.
Colors colors_for(Theme theme) {
  if (is_light_theme(theme))
    return {rgb(13, 71, 161), rgb(70, 70, 75), rgb(20, 20, 25), rgb(20, 20, 25), rgb(110, 110, 115),
            rgb(70, 70, 75),  premultiplied(0, 0, 0, 15)};
  return {rgb(100, 200, 255), rgb(220, 220, 220), rgb(240, 240, 240), rgb(240, 240, 240), rgb(96, 96, 96),
          rgb(180, 180, 180), premultiplied(61, 61, 61, 12)};
}

const ImU32 near_fill = premultiplied(14, 50, 16, 40);
const ImU32 near_outline = premultiplied(30, 88, 33, 120);
// This is the fixed height of every memory row, used both for its background rectangle and for its
// invisible click area.
constexpr float row_height = 26;

struct QuickCategory {
  std::string_view button;
  std::string_view category;
};
// Each quick button writes the full category text, emoji included, into the form's category field.
constexpr QuickCategory quick_categories[] = {
    {"Urgence", "🔴 URGENCE & SÉCURITÉ HF"},
    {"SWL", "📻 RADIODIFFUSION (SWL)"},
    {"Aéro", "✈️ AVIATION & VOLMET"},
    {"Heure", "⏰ SIGNAUX HORAIRES"},
};

struct ModeItem {
  std::string_view text;
  std::uint8_t mode;
};
constexpr ModeItem mode_items[] = {
    {"LSB", mode_code::lsb}, {"USB", mode_code::usb}, {"AM", mode_code::am}, {"CW", mode_code::cw}, {"FM", mode_code::fm}};

// The last submitted item's rectangle is recorded under name, but only when a ClickTargets
// collector is active this frame. Otherwise nothing happens.
void note_item(const std::string& name) {
  if (ClickTargets* targets = ClickTargets::current())
    targets->note(name, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

void hover_text(std::string_view text) {
  if (ImGui::IsItemHovered()) ui::tooltip(text);
}

// A single-line field on a text; name is how a test finds it.
void form_field(const char* id, std::string& text, float width, const std::string& name) {
  text_field(id, nullptr, text, width);
  note_item(name);
}

// Both button wrappers return ImGui's click result unchanged and also record the button under its
// own text.
bool small_button(std::string_view text) {
  const bool clicked = ui::small_button(text);
  note_item(std::string(text));
  return clicked;
}

bool button(std::string_view text) {
  const bool clicked = ui::button(text);
  note_item(std::string(text));
  return clicked;
}

// The selectable is sized to its text and shown selected when the field already holds value. A
// click stores value into the field.
template <class T>
void choice(std::string_view text, T& field, T value) {
  const ImVec2 size = ui::text_size(text);
  if (ui::selectable(text, field == value, size)) field = value;
  note_item(std::string(text));
}

// --- Form ----------------------------------------------------------------------------------

void category_column(App& app, const std::vector<std::string>& categories) {
  ImGui::BeginGroup();
  ui::label("Catégorie / Bande :");
  form_field("##category", app.memory_form.form_category, 200, "category field");
  // The combo of existing categories is drawn only when at least one category exists.
  if (!categories.empty()) {
    ImGui::SameLine();
    ImGui::SetNextItemWidth(110);
    // NoArrowButton hides ImGui's arrow, since the preview text carries its own "▾".
    if (ui::begin_combo("##existing", "Existantes ▾", ImGuiComboFlags_NoArrowButton)) {
      for (const std::string& c : categories) {
        // Picking an existing category copies it into the form, and the entry equal to the current
        // text is shown selected.
        if (ui::selectable(c, c == app.memory_form.form_category)) app.memory_form.form_category = c;
        note_item("existing " + c);
      }
      ImGui::EndCombo();
    }
    note_item("Existantes ▾");
  }
  for (const QuickCategory& q : quick_categories) {
    // Every quick button except the first joins the previous one's line.
    if (&q != quick_categories) ImGui::SameLine();
    if (small_button(q.button)) app.memory_form.form_category = std::string(q.category);
  }
  ImGui::EndGroup();
}

void name_column(App& app) {
  ImGui::BeginGroup();
  ui::label("Description / Nom :");
  // The name field takes all the width left on the line, but never less than 120 px.
  form_field("##name", app.memory_form.form_name, std::max(ImGui::GetContentRegionAvail().x, 120.0f), "name field");
  ImGui::EndGroup();
}

void frequency_and_mode(App& app) {
  ImGui::BeginGroup();
  ui::label("Fréquence (MHz) :");
  form_field("##frequency", app.memory_form.form_frequency_text, 200, "frequency field");
  ImGui::EndGroup();
  same_line_gap(10);
  ImGui::BeginGroup();
  ui::label("Mode :");
  ImGui::SetNextItemWidth(100);
  // The closed box shows mode_box_text of the form's mode, so an unknown code shows an empty box.
  if (ui::begin_combo("##mode", mode_box_text(app.memory_form.form_mode))) {
    for (const ModeItem& m : mode_items) {
      if (ui::selectable(m.text, app.memory_form.form_mode == m.mode)) app.memory_form.form_mode = m.mode;
      note_item("mode " + std::string(m.text));
    }
    ImGui::EndCombo();
  }
  note_item("mode box");
  ImGui::EndGroup();
}

void data_filter_preamp(App& app) {
  ui::checkbox("Mode DATA (D)", &app.memory_form.form_is_data);
  note_item("Mode DATA (D)");
  same_line_gap(10);
  ui::label("Filtre :");
  // The filters are numbered 1 to 3 and labelled FIL1 to FIL3, and each choice writes its number
  // into form_filter.
  for (std::uint8_t f = 1; f <= 3; ++f) {
    ImGui::SameLine();
    choice(fmt::format("FIL{}", f), app.memory_form.form_filter, f);
  }
  same_line_gap(10);
  ui::label("P.AMP :");
  constexpr std::string_view preamps[] = {"OFF", "AMP1", "AMP2"};
  // The preamp values 0, 1 and 2 are labelled OFF, AMP1 and AMP2 by their index in preamps.
  for (std::uint8_t p = 0; p < 3; ++p) {
    ImGui::SameLine();
    choice(preamps[p], app.memory_form.form_preamp, p);
  }
}

void button_row(App& app) {
  // Saving is disabled while memory_form_valid fails. Either label calls save_memory_form, and the
  // label only tells editing from adding.
  const bool valid = memory_form_valid(app);
  ImGui::BeginDisabled(!valid);
  if (app.memory_form.form_editing_id) {
    if (button("Enregistrer les Modifications")) save_memory_form(app);
  } else {
    if (button("➕ Ajouter à la Base")) save_memory_form(app);
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  // Capture stays enabled whether or not the form is valid, because it fills the form rather than
  // saving it.
  if (button("Capturer l'état actuel")) capture_live_state(app);
  hover_text("Remplit le formulaire avec l'état en direct.");
  // Annuler appears only while an existing memory is being edited, and it clears the form.
  if (app.memory_form.form_editing_id) {
    ImGui::SameLine();
    if (button("Annuler")) clear_memory_form(app);
  }
}

void memory_form(App& app, const Colors& colors, const std::vector<std::string>& categories) {
  styled_label(FontFace::Strong, default_font_size, colors.title,
               app.memory_form.form_editing_id ? "Modifier la mémoire" : "➕ Ajouter une mémoire");
  add_space(5);
  category_column(app, categories);
  same_line_gap(10);
  name_column(app);
  add_space(5);
  frequency_and_mode(app);
  add_space(5);
  data_filter_preamp(app);
  add_space(10);
  button_row(app);
}

// --- List ----------------------------------------------------------------------------------

enum class RowAction { None, Recall, Edit, Delete };

// Draws one memory as a row and reports the single action chosen on it this frame. PushID(m.id)
// keeps the identical button labels of different rows distinct.
RowAction memory_row(const App& app, const Memory& m, const Colors& colors) {
  ImGui::PushID(m.id);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The row spans the available width, at least 1 px, and is row_height tall.
  const ImRect r(origin, origin + ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), row_height));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  ImDrawListSplitter layers;  // the fills go below the texts, which are laid out first
  // Labels and buttons are drawn now into channel 1, while the background drawn later goes into
  // channel 0. Merge then stacks channel 0 under channel 1.
  layers.Split(draw, 2);
  layers.SetCurrentChannel(draw, 1);

  // The frequency is divided by 1e6, shown with three decimals and padded to seven characters. For
  // example, 7074000 becomes "  7.074 MHz".
  const std::string frequency = fmt::format("{:7.3f} MHz", static_cast<double>(m.frequency) / 1e6);
  // A data memory adds "-D" after the mode text, and the filter and preamp numbers follow inside
  // the brackets.
  const std::string tag = fmt::format("[{}{} / FIL{} / AMP{}]", mode_text(m.mode), m.is_data ? "-D" : "", m.filter,
                                      m.preamp);
  ImGui::SetCursorScreenPos(ImVec2(r.Min.x + 4, r.Min.y));
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  CenteredRow row(row_height);
  row.item(text_extent(FontFace::Proportional, default_font_size, frequency).y, gap);
  styled_label(FontFace::Proportional, default_font_size, colors.row_frequency, frequency);
  row.item(text_extent(FontFace::Proportional, 11, tag).y, gap);
  styled_label(FontFace::Proportional, 11, colors.row_tag, tag);
  row.item(text_extent(FontFace::Proportional, default_font_size, m.name).y, gap);
  styled_label(FontFace::Proportional, default_font_size, colors.row_name, m.name);

  // At the right edge, right to left: "🗑" then "✏". Submitted before the
  // row's own click area, so that they take the pointer first.
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 delete_size = ui::text_size("🗑") + style.FramePadding * 2;
  const ImVec2 edit_size = ui::text_size("✏") + style.FramePadding * 2;
  // This reserves the width of both buttons, the spacing between them and a 4 px right margin, so
  // that the pair ends just inside the row's right edge.
  row.item_right(edit_size.x + style.ItemSpacing.x + delete_size.x + 4, edit_size.y);
  const bool edit = ui::button("✏");
  hover_text("Modifier");
  note_item(fmt::format("edit {}", m.id));
  ImGui::SameLine();
  const bool remove = ui::button("🗑");
  hover_text("Supprimer");
  note_item(fmt::format("delete {}", m.id));

  // The invisible button covers the whole row rectangle and starts at its top-left corner.
  ImGui::SetCursorScreenPos(r.Min);
  const bool row_clicked = ImGui::InvisibleButton("##row", r.GetSize());
  const bool hovered = ImGui::IsItemHovered();
  note_item(fmt::format("row {}", m.id));
  layers.SetCurrentChannel(draw, 0);
  // A memory within 1000 Hz of the current VFO frequency gets the near highlight. Only rows
  // outside that range get the hand cursor and the hover fill.
  if (frequency_distance(m.frequency, app.vfo().frequency) <= 1000) {
    draw->AddRectFilled(r.Min, r.Max, near_fill, 4);
    draw->AddRect(r.Min, r.Max, near_outline, 4, 0, 1.0f);
  } else if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    draw->AddRectFilled(r.Min, r.Max, colors.hover_fill, 4);
  }
  layers.Merge(draw);
  ImGui::PopID();
  add_space(4);

  // When several actions fire in one frame, delete takes priority over edit, and edit over recall.
  if (remove) return RowAction::Delete;
  if (edit) return RowAction::Edit;
  return row_clicked ? RowAction::Recall : RowAction::None;
}

// Draws one collapsing header per category, with the matching memories under each open header in
// memory_list order. An empty memory list shows only a notice.
void category_list(App& app, const Colors& colors, const std::vector<std::string>& categories) {
  if (app.memory_list.empty()) {
    ui::label("Aucune mémoire enregistrée.");
    return;
  }
  // Actions are only recorded while the rows are drawn. If two rows report the same action in one
  // frame, the last one drawn wins.
  std::optional<Memory> recall;
  std::optional<Memory> edit;
  std::optional<std::int32_t> remove;
  for (const std::string& category : categories) {
    // A pending expand or collapse request is applied to every header this frame, and
    // memory_list_area clears it afterwards.
    if (app.memory_form.category_expand_request) ImGui::SetNextItemOpen(*app.memory_form.category_expand_request);
    ImGui::PushStyleColor(ImGuiCol_Text, colors.header_text);
    // Shown as it is written: the text is the header's identity, never parsed for "##".
    const bool open = ImGui::TreeNodeEx(category.c_str(), ImGuiTreeNodeFlags_CollapsingHeader, "%s",
                                        emoji_text(category).c_str());
    ImGui::PopStyleColor();
    note_item("header " + category);
    // Rows under a closed header are not drawn at all, so they cannot report actions.
    if (!open) continue;
    ImGui::Indent();
    for (const Memory& m : app.memory_list) {
      if (m.category != category) continue;
      switch (memory_row(app, m, colors)) {
        case RowAction::Recall: recall = m; break;
        case RowAction::Edit: edit = m; break;
        case RowAction::Delete: remove = m.id; break;
        case RowAction::None: break;
      }
    }
    ImGui::Unindent();
  }
  // After the whole list: the list may be reloaded below.
  if (edit) edit_memory(app, *edit);
  // Deletion is by id only, and it runs after any edit has already taken its copy of a memory.
  if (remove) remove_memory(app, *remove);
  // A recall tunes with the memory's stored frequency, mode, data flag, filter and preamp.
  if (recall) recall_memory(app, recall->frequency, recall->mode, recall->is_data, recall->filter, recall->preamp);
}

void memory_list_area(App& app, const Colors& colors, const std::vector<std::string>& categories) {
  add_space(10);
  ImGui::Separator();
  styled_label(FontFace::Proportional, default_font_size, colors.list_heading, "Liste des Mémoires Actuelles");
  const ImGuiStyle& style = ImGui::GetStyle();
  const float expand_width = ui::text_size("➕ Tout Déplier").x + 2 * style.FramePadding.x;
  const float collapse_width = ui::text_size("➖ Tout Replier").x + 2 * style.FramePadding.x;
  ImGui::SameLine();
  // This right-aligns both buttons by advancing the cursor past the room left after both widths
  // and one spacing. The advance is clamped at zero, so in a narrow window the buttons follow the
  // heading directly.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() +
                       std::max(ImGui::GetContentRegionAvail().x - expand_width - collapse_width - style.ItemSpacing.x,
                                0.0f));
  if (small_button("➖ Tout Replier")) app.memory_form.category_expand_request = false;
  ImGui::SameLine();
  if (small_button("➕ Tout Déplier")) app.memory_form.category_expand_request = true;

  // At most 210 px: the list scrolls inside that height.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID key = ImGui::GetID("##memory_list_height");
  // The child's height is the content height measured in the previous frame, kept in ImGui state
  // storage. It starts at 210 and is clamped to 1–210, so a list measured at 90 px gives a 90 px
  // child, and anything taller scrolls.
  const float last_height = storage->GetFloat(key, 210);
  ImGui::BeginChild("##memory_list", ImVec2(0, std::clamp(last_height, 1.0f, 210.0f)), false);
  category_list(app, colors, categories);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // This measures the height of what category_list laid out, read before EndChild closes the child
  // window.
  const float height = window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y;
  ImGui::EndChild();
  // The measured height is rounded up and stored for the next frame's child height.
  storage->SetFloat(key, std::ceil(height));
  app.memory_form.category_expand_request.reset();  // a request acts in one frame
}

}  // namespace

// The categories are computed once per frame and shared by the form's existing-category combo and
// the list headers. The form is drawn in a frame with a 6 px margin, and the list follows below
// it.
void memory_manager_content(App& app, UiContext&) {
  const Colors colors = colors_for(app.selected_theme);
  const std::vector<std::string> categories = memory_categories(app.memory_list);
  const FrameStyle group{.margin = {6, 6},
                         .rounding = theme_metrics::widget_rounding,
                         .stroke = {1.0f, noninteractive_bg_stroke(app.selected_theme).color},
                         .fill = 0};
  framed(group, ImGui::GetContentRegionAvail().x, [&] { memory_form(app, colors, categories); });
  memory_list_area(app, colors, categories);
}
