/*
 * Draws the call launcher window: the slot list on the left, a one-pixel divider, then a column
 * that edits the selected slot, picks the output sound card, shows the routing status, starts or
 * stops the loop and shows the phase's progress. Each frame the selected slot is copied into a
 * SlotCopy, the widgets edit the copy, and only a copy that differs is written back and saved.
 * Sound access, the MP3 picker and the current time arrive in KeyerWindowServices. When a
 * ClickTargets is current, widget rectangles are noted under fixed names.
 */
#include "gui/keyer/keyer_window.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "gui/keyer/keyer_files.hpp"
#include "gui/widgets/text_field.hpp"
#include "gui/widgets/widgets.hpp"
#include "platform/file_dialog.hpp"
#include "platform/file_io.hpp"
#include "platform/toolkit/labels.hpp"

namespace {

// Colours that differ between the light theme and the others.
struct ThemePair {
  // light is used by the light theme, and dark by every other theme.
  ImU32 light, dark;
  ImU32 of(bool is_light) const { return is_light ? light : dark; }
};
constexpr ThemePair list_heading{rgb(70, 70, 75), rgb(220, 220, 220)};
constexpr ThemePair editor_heading{rgb(13, 71, 161), rgb(100, 200, 255)};
constexpr ThemePair running_green{rgb(0, 150, 60), rgb(0, 230, 118)};
constexpr ThemePair selected_slot{rgb(255, 255, 255), rgb(0, 0, 0)};
constexpr ThemePair other_slot{rgb(30, 30, 35), rgb(255, 255, 255)};
constexpr ThemePair route_orange{rgb(220, 100, 0), rgb(255, 152, 0)};
constexpr ThemePair transmitting_title{rgb(183, 28, 28), rgb(239, 83, 80)};
constexpr ThemePair listening_title{rgb(46, 125, 50), rgb(102, 187, 106)};
constexpr ThemePair loop_off_text{rgb(100, 100, 105), rgb(160, 160, 160)};
constexpr ImU32 warning_color = rgb(255, 152, 0);

// list_height also sets the height of the divider line and its spacer, so the divider matches the
// list.
constexpr float list_width = 170, list_height = 340, list_scroll_height = 310;
constexpr float config_width = 340;
constexpr float combo_width = 160;

// Records the last item's rectangle under the name, and does so only while a ClickTargets is
// current.
void note(const std::string& name) {
  if (ClickTargets* targets = ClickTargets::current())
    targets->note(name, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

void hover_text(std::string_view text) {
  if (ImGui::IsItemHovered()) ui::tooltip(text);
}

void strong(ImU32 color, std::string_view text) { styled_label(FontFace::Strong, default_font_size, color, text); }

// A text that may be longer than the column: wrapped at its right edge, whole.
void strong_wrapped(ImU32 color, std::string_view text, const std::string& name) {
  // A wrap position of zero wraps at the right edge of the current window or column.
  ImGui::PushTextWrapPos(0.0f);
  strong(color, text);
  ImGui::PopTextWrapPos();
  note(name);
}

// Seconds of a time span as the window shows them.
float seconds_of(ClockDuration d) {
  // The span is split into whole seconds and leftover nanoseconds and then summed. For example,
  // 2.5 s gives 2 + 500000000 / 1e9.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - whole);
  return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

// The slot the editor shows, copied so that the widgets edit the copies.
struct SlotCopy {
  std::string label, path;
  float duration, interval;
  bool data;
  explicit SlotCopy(const KeyerSlot& s)
      : label(s.label), path(s.mp3_path), duration(s.duration), interval(s.interval), data(s.data_mode) {}
  // Texts exactly, floats by value: a value that is not a number always differs.
  bool differs_from(const KeyerSlot& s) const {
    return label != s.label || path != s.mp3_path || !(duration == s.duration) || !(interval == s.interval) ||
           data != s.data_mode;
  }
  void write_to(KeyerSlot& s) const {
    s.label = label;
    s.mp3_path = path;
    s.duration = duration;
    s.interval = interval;
    s.data_mode = data;
  }
};

// A slider's value brought to the nearest end of its range.
void keep_in_range(float& value, float low, float high) { value = std::isnan(value) ? low : std::clamp(value, low, high); }

void call_memory_list(App& app, bool light) {
  ImGui::BeginChild("##call_memory_list", ImVec2(list_width, list_height), false);
  strong(list_heading.of(light), "Mémoires d'Appel");
  add_space(4);
  ImGui::BeginChild("##call_memory_rows", ImVec2(0, list_scroll_height), false);
  const float row_height = ImGui::GetTextLineHeight();
  for (std::size_t i = 0; i < keyer_slot_count; ++i) {
    // An unselected slot uses the plain text colour. The selected slot is green while the loop
    // runs and uses the selected colour otherwise.
    const bool selected = i == app.keyer.keyer_selected_slot;
    const ImU32 color = !selected ? other_slot.of(light) : app.keyer.keyer_running ? running_green.of(light)
                                                                              : selected_slot.of(light);
    ImGui::PushID(static_cast<int>(i));
    // The theme's selection fill behind the dark or white text of a selected
    // slot; while the loop runs the plain highlight, so that the green reads.
    const bool lit = selected && !app.keyer.keyer_running;
    if (lit) {
      const ImU32 fill = theme_color(theme_colors.selection_fill, app.selected_theme);
      for (ImGuiCol c : {ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive}) ImGui::PushStyleColor(c, fill);
    }
    // The row's text is drawn apart from the widget, so a label holding "##" shows whole.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The label is hidden. PushID(i) keeps each row's identifier distinct even though every row
    // uses "##slot".
    const bool clicked = ImGui::Selectable("##slot", selected, 0, ImVec2(0, row_height));
    if (lit) ImGui::PopStyleColor(3);
    // The text is drawn at the cursor position taken before the Selectable, so it lies over the
    // row.
    ui::draw_text(ImGui::GetWindowDrawList(), nullptr, 0, at, color,
                  fmt::format("{:02}. {}", i + 1, app.keyer.keyer_slots[i].label));
    if (ClickTargets* targets = ClickTargets::current())
      targets->note(fmt::format("slot {}", i), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    ImGui::PopID();
    // Clicks are ignored while the loop runs, so the edited slot cannot change under it. Choosing
    // a slot clears any warning.
    if (clicked && !app.keyer.keyer_running) {
      app.keyer.keyer_selected_slot = i;
      app.keyer.keyer_warning.reset();
    }
  }
  ImGui::EndChild();
  ImGui::EndChild();
}

// Upload: pick, copy into "samples", estimate, store.
void upload(App& app, const KeyerWindowServices& services, SlotCopy& copy) {
  // A picker failure goes only to stderr. An empty optional means the dialog was cancelled.
  const auto picked = services.pick_mp3();
  if (!picked) {
    std::fprintf(stderr, "%s\n", picked.error().c_str());
    return;
  }
  if (!*picked) return;  // cancelled
  const auto copied = copy_into_samples(utf8_path(**picked));
  if (!copied) {
    // Only a folder that could not be made becomes a visible warning.
    app.keyer.keyer_warning = copied.error();  // the slot stays as it was
    return;
  }
  // Nothing was copied, so the slot, the copy and the warning all stay as they were.
  if (!*copied) return;
  copy.path = **copied;
  app.keyer.keyer_warning.reset();
  // The duration changes only when the decoder gave a length; otherwise the slot keeps its
  // previous duration.
  if (const auto seconds = measure_mp3_seconds(copy.path); seconds && *seconds) copy.duration = **seconds;
  // The slot and the copy are both updated here, so the write-back in slot_editor sees no
  // difference for these two fields.
  KeyerSlot& slot = app.keyer.keyer_slots[app.keyer.keyer_selected_slot];
  slot.mp3_path = copy.path;
  slot.duration = copy.duration;
  save_settings(app);
}

void measure(App& app, SlotCopy& copy) {
  app.keyer.keyer_warning.reset();
  const auto seconds = measure_mp3_seconds(copy.path);
  // Only a file that cannot be opened warns. A length the decoder cannot tell returns silently
  // after the warning has been cleared.
  if (!seconds) {
    app.keyer.keyer_warning = "Fichier introuvable pour le calcul";
    return;
  }
  if (!*seconds) return;
  copy.duration = **seconds;
  app.keyer.keyer_slots[app.keyer.keyer_selected_slot].duration = copy.duration;
  save_settings(app);
}

void keyer_mp3_row(App& app, const KeyerWindowServices& services, SlotCopy& copy) {
  ui::label("Fichier MP3 :");
  ImGui::SameLine();
  // This is the space the two buttons need: both text widths, frame padding on each side of each
  // button, and the two gaps between the three items. The field takes the rest, but never less
  // than 60.
  const float buttons = ui::text_size("Uploader 📁").x + ui::text_size("Calculer ⏱").x +
                        4 * ImGui::GetStyle().FramePadding.x + 2 * ImGui::GetStyle().ItemSpacing.x;
  // The row leaves the field little room: its tip shows the whole path.
  text_field("##keyer_mp3path", nullptr, copy.path, std::max(60.0f, ImGui::GetContentRegionAvail().x - buttons));
  note("mp3 path");
  hover_text(copy.path.empty() ? std::string("Chemin système relatif du fichier MP3")
                               : "Chemin système relatif du fichier MP3 :\n" + copy.path);
  ImGui::SameLine();
  const bool upload_clicked = ui::button("Uploader 📁");
  hover_text("Sélectionne un MP3 pour le copier dans le dossier local 'samples'");
  if (ClickTargets* targets = ClickTargets::current())
    targets->note("Uploader", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  ImGui::SameLine();
  const bool measure_clicked = ui::button("Calculer ⏱");
  hover_text("Force le calcul de la durée sur le fichier actuellement ciblé");
  if (ClickTargets* targets = ClickTargets::current())
    targets->note("Calculer", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  // The actions run only after all three widgets are laid out, so the row is complete before a
  // dialog opens or a file is copied.
  if (upload_clicked) upload(app, services, copy);
  if (measure_clicked) measure(app, copy);
}

void seconds_slider(const char* caption, const char* id, float& value, float low, float high) {
  ui::label(caption);
  // The value is clamped before the slider sees it. A value above high becomes high, and NaN
  // becomes low.
  keep_in_range(value, low, high);
  ImGui::SetNextItemWidth(220);
  ImGui::SliderFloat(id, &value, low, high, "%.1f", ImGuiSliderFlags_AlwaysClamp);
  ImGui::SameLine();
  ui::label("secondes");
}

void slot_editor(App& app, const KeyerWindowServices& services) {
  // keyer_window_frame has already brought the index into range.
  KeyerSlot& slot = app.keyer.keyer_slots[app.keyer.keyer_selected_slot];
  SlotCopy copy(slot);
  // While the loop runs, the widgets are disabled, so the copy stays equal to the slot and nothing
  // is saved.
  ImGui::BeginDisabled(app.keyer.keyer_running);
  ui::label("Nom :");  // slot_name_row
  ImGui::SameLine();
  text_field("##keyer_label", nullptr, copy.label, -1);
  keyer_mp3_row(app, services, copy);
  seconds_slider("Durée d'émission (TX) :", "##keyer_duration", copy.duration, keyer_duration_min, keyer_duration_max);
  seconds_slider("Intervalle d'écoute (RX) :", "##keyer_interval", copy.interval, keyer_interval_min,
                 keyer_interval_max);
  ui::checkbox("Mode DATA obligatoire (PTT + DATA automatique)", &copy.data);
  ImGui::EndDisabled();
  // Settings are saved only in a frame where some field actually changed.
  if (copy.differs_from(slot)) {
    copy.write_to(slot);
    save_settings(app);
  }
}

void keyer_device_selector(App& app, const KeyerWindowServices& services) {
  ui::label("Carte son cible :");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(combo_width);
  bool changed = false;
  if (ui::begin_combo("##keyer_device", app.keyer.keyer_chosen_device)) {
    // Listed once as the list opens, not every frame it stays open.
    static std::vector<std::string> items;
    if (ImGui::IsWindowAppearing()) items = keyer_device_items(services.sound.output_devices());
    for (std::size_t i = 0; i < items.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      // The chosen device is matched by its text.
      const bool chosen = items[i] == app.keyer.keyer_chosen_device;
      const bool clicked = ui::selectable(items[i], chosen);
      if (ClickTargets* targets = ClickTargets::current())
        targets->note(fmt::format("device item {}", i), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
      // Clicking the device already chosen is not counted as a change.
      if (clicked && !chosen) {
        app.keyer.keyer_chosen_device = items[i];
        changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  // After EndCombo, the last item is the combo itself, so its rectangle is noted whether the list
  // is open or not.
  if (ClickTargets* targets = ClickTargets::current())
    targets->note("device combo", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  if (changed) {
    // Routing is refreshed and settings are saved only when the device changed. A rescan refreshes
    // the routing status but saves nothing.
    refresh_routing_status(app, services.sound);
    save_settings(app);
  }
  ImGui::SameLine();
  if (ui::button("🔄")) {
    services.sound.rescan();
    refresh_routing_status(app, services.sound);
  }
  hover_text("Re-scanner les cartes son du PC (ex: si câble USB branché tardivement)");
  if (ClickTargets* targets = ClickTargets::current())
    targets->note("rescan", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

void keyer_route_status_row(const App& app, bool light) {
  ui::label("Statut routage :");
  ImGui::SameLine();
  const std::string& status = app.keyer.keyer_route_status;
  // A status holding either of these two markers is drawn green, and any other status orange.
  const bool radio = status.find("Icom") != std::string::npos || status.find("CODEC") != std::string::npos;
  strong_wrapped(radio ? running_green.of(light) : route_orange.of(light), status, "route status");
}

void keyer_loop_button(App& app, const KeyerWindowServices& services) {
  const bool running = app.keyer.keyer_running;
  // The button is drawn pressed while the loop runs. Only stopping needs the current time.
  if (push_button(running ? "■ ARRÊTER LA BOUCLE" : "▶ DÉMARRER LA BOUCLE", running, 160, 32)) {
    if (running) stop_keyer(app, services.now);
    else start_keyer(app);
  }
}

void phase_row(const App& app, Instant now, ImU32 color, std::string_view title) {
  // elapsed is held at zero when the phase start lies after now.
  const ClockDuration elapsed = std::max(ClockDuration::zero(), now - app.keyer.keyer_phase_start);
  const float length = seconds_of(app.keyer.keyer_phase_length);
  const float done = seconds_of(elapsed);
  strong(color, title);
  ImGui::SameLine();
  ui::label(fmt::format("{:.1f}s restantes", std::max(length - done, 0.0f)));
  // A phase of zero length shows a full bar. For example, with a length of 10 s and 4 s done, the
  // row shows "6.0s restantes" and the bar 0.4.
  const float fraction = length > 0 ? std::min(done / length, 1.0f) : 1.0f;
  ImGui::ProgressBar(fraction, ImVec2(-1, 0), "");
}

void loop_status(const App& app, Instant now, bool light) {
  if (!app.keyer.keyer_running) {
    FontScope italic(FontFace::Italic, default_font_size);
    ui::label_colored(loop_off_text.of(light), "Boucle automatique en arrêt");
    return;
  }
  switch (app.keyer.keyer_phase) {
    case KeyerPhase::Starting:
      ui::label("Démarrage de la balise...");
      return;
    case KeyerPhase::Transmitting:  // keyer_tx_status_row
      phase_row(app, now, transmitting_title.of(light), "🔴 ÉMISSION EN COURS :");
      return;
    case KeyerPhase::Listening:  // keyer_rx_status_row
      phase_row(app, now, listening_title.of(light), "🔴 ÉCOUTE EN COURS :");
      return;
  }
}

void keyer_config_panel(App& app, const KeyerWindowServices& services, bool light) {
  ImGui::BeginChild("##keyer_config_panel", ImVec2(config_width, 0), false);
  // The note covers the whole child window, not its last item.
  if (ClickTargets* targets = ClickTargets::current())
    targets->note("config column", ImRect(ImGui::GetWindowPos(), ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(),
                                                                         ImGui::GetWindowPos().y + ImGui::GetWindowHeight())));
  // Slots are shown counted from one, so index 0 reads "#1".
  strong(editor_heading.of(light), fmt::format("Configuration de la Mémoire #{}", app.keyer.keyer_selected_slot + 1));
  add_space(6);
  slot_editor(app, services);
  add_space(10);
  separator_line(6);
  add_space(6);
  keyer_device_selector(app, services);
  add_space(4);
  keyer_route_status_row(app, light);
  add_space(4);
  separator_line(6);
  add_space(10);
  keyer_loop_button(app, services);
  add_space(10);
  loop_status(app, services.now, light);
  // Any warning from the upload, measure or slot change is drawn last, below the loop status.
  if (app.keyer.keyer_warning) {
    add_space(4);
    strong_wrapped(warning_color, fmt::format("⚠️ {}", *app.keyer.keyer_warning), "warning");
  }
  ImGui::EndChild();
}

void keyer_window_body(App& app, const KeyerWindowServices& services, bool light) {
  call_memory_list(app, light);
  // A line is drawn at the cursor and a 1-pixel Dummy reserves its width, so the next SameLine
  // places the column after it.
  ImGui::SameLine(0, 6);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(top.x, top.y), ImVec2(top.x, top.y + list_height),
                                      noninteractive_bg_stroke(widget_theme()).color);
  ImGui::Dummy(ImVec2(1, list_height));
  ImGui::SameLine(0, 6);
  keyer_config_panel(app, services, light);
}

// The picker offers a single filter, for files with the mp3 extension.
Result<std::optional<std::string>> pick_mp3_with_dialog() { return pick_file({{"Audio MP3", {"mp3"}}}); }

}  // namespace

void keyer_window_frame(App& app, const KeyerWindowServices& services) {
  // An out-of-range index falls back to slot 0 before any code indexes keyer_slots.
  if (app.keyer.keyer_selected_slot >= keyer_slot_count) app.keyer.keyer_selected_slot = 0;
  keyer_window_body(app, services, app.selected_theme == Theme::Light);
}

void keyer_window_frame(App& app, UiContext&) {
  // The services are rebuilt every frame with the clock's current time, which the phase rows use.
  keyer_window_frame(app, KeyerWindowServices{system_keyer_sound(), pick_mp3_with_dialog, app.clock->now()});
}
