// The communication settings: radio model, serial port and baud rate, the four
// sound devices of the audio routing, the receive monitor and the virtual CAT
// port. It only edits App fields, and only while the radio is disconnected;
// the next save of the settings stores them.
#include <imgui.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gui/app/app.hpp"
#include "gui/app/sound_catalogue.hpp"
#include "gui/view/window_contents.hpp"
#include "gui/widgets/text_field.hpp"
#include "gui/widgets/widgets.hpp"
#include "platform/serial_port.hpp"
#include "platform/toolkit/fonts.hpp"
#include "platform/toolkit/labels.hpp"

namespace {

// Indexed by the numeric value of RadioModel and cast back on selection, so the order must match
// the enumerators.
constexpr std::array<std::string_view, radio_model_count> model_texts = {"Icom IC-7300", "Icom IC-705", "Icom IC-9700",
                                                                         "Icom IC-7100", "Icom IC-7610"};
// A baud_rate outside this list still shows on the closed box, but no item is marked as selected.
constexpr std::array<std::uint32_t, 6> baud_rates = {4800, 9600, 19200, 38400, 57600, 115200};

constexpr ImU32 grey = rgb(160, 160, 160);
constexpr ImU32 warning_orange = rgb(255, 150, 0);
constexpr float box_width = 150;
// Shown when a selection is blank or whitespace only. Choosing it stores default_device_selection,
// not this text.
constexpr std::string_view system_default_item = "Par défaut système";

struct DeviceRow {
  std::string_view id;
  std::string_view label;
  bool inputs;  // offers the input labels, else the output labels
  // A pointer to member, so one device_row edits any of the four App strings.
  std::string App::*selection;
};

// Rows 0 and 1 are the receive path and rows 2 and 3 the transmit path. settings_form puts a
// separator between the two pairs.
constexpr std::array<DeviceRow, 4> device_rows = {{
    {"##audio_input", "1. Entrée Audio RX (Depuis le codec USB de la Radio) :", true, &App::audio_input_device},
    {"##audio_monitor", "2. Sortie Écoute RX (Haut-parleurs ou Casque du PC) :", false, &App::audio_monitor_device},
    {"##audio_mic", "3. Source d'Émission TX (Microphone branché au PC) :", true, &App::audio_mic_device},
    {"##audio_output", "4. Sortie Injection TX (Vers le codec USB de la Radio) :", false, &App::audio_output_device},
}};

// Notes a control's place for the tests that click it.
void note(std::string_view name) {
  // Does nothing when there are no current ClickTargets. It records the rectangle of the last
  // item, so it must follow that item directly.
  if (ClickTargets* targets = ClickTargets::current())
    targets->note(name, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

void section_title(const App& app, std::string_view text) {
  FontScope strong(FontFace::Strong, default_font_size);
  ui::label_colored(app.selected_theme == Theme::Light ? rgb(13, 71, 161) : rgb(100, 200, 255), text);
}

// Aligns the text with the frame padding so it lines up with the control placed after it on the
// same line.
void row_label(std::string_view text) {
  ImGui::AlignTextToFramePadding();
  ui::label(text);
  ImGui::SameLine();
}

// One selectable item; true when clicked.
bool item(std::string_view text, bool selected, std::string_view note_as) {
  const bool clicked = ui::selectable(text, selected);
  // Gives the selected item the default focus, so keyboard navigation in an open list starts
  // there.
  if (selected) ImGui::SetItemDefaultFocus();
  note(note_as);
  return clicked;
}

void model_row(App& app) {
  row_label("Modèle Radio :");
  ImGui::SetNextItemWidth(box_width);
  // Requires selected_radio to be below radio_model_count, or model_texts is read out of range.
  const auto current = static_cast<std::size_t>(app.selected_radio);
  const bool open = ui::begin_combo("##radio_model", model_texts[current]);
  note("##radio_model");
  if (open) {
    for (std::size_t i = 0; i < model_texts.size(); ++i)
      if (item(model_texts[i], i == current, model_texts[i]) && i != current) {
        app.selected_radio = static_cast<RadioModel>(i);
        app.baud_rate = app.selected_radio == RadioModel::Ic7100 ? 19200 : 115200;
      }
    ImGui::EndCombo();
  }
}

// The detected list and the manual field below both write app.port_name. "Rafraîchir" rescans the
// system ports that this row and proxy_row share.
void port_row(App& app) {
  row_label("Port Série :");
  ImGui::SetNextItemWidth(box_width);
  const bool open = ui::begin_combo("##serial_port", app.port_name);
  note("##serial_port");
  if (open) {
    if (app.serial_ports.empty()) {
      ui::label("Aucun port détecté.");
      note("Aucun port détecté.");
    }
    for (std::size_t i = 0; i < app.serial_ports.size(); ++i) {
      // The pushed index gives each item its own ID even when two ports have the same name.
      ImGui::PushID(static_cast<int>(i));
      const std::string port = app.serial_ports[i];
      if (item(port, port == app.port_name, "port " + port)) app.port_name = port;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  if (ui::button("Rafraîchir")) app.serial_ports = list_serial_ports();
  note("Rafraîchir");
}

void text_field_row(std::string_view label, const char* id, std::string& text) {
  row_label(label);
  // The same id serves as the widget's ID and as its click-target name.
  text_field(id, nullptr, text, 0);
  note(id);
}

void baud_row(App& app) {
  row_label("Baud Rate :");
  ImGui::SetNextItemWidth(box_width);
  const bool open = ui::begin_combo("##baud_rate", std::to_string(app.baud_rate));
  note("##baud_rate");
  if (open) {
    for (std::uint32_t rate : baud_rates)
      if (item(std::to_string(rate), rate == app.baud_rate, std::to_string(rate))) app.baud_rate = rate;
    ImGui::EndCombo();
  }
}

void device_row(App& app, const DeviceRow& row) {
  ImGui::BeginGroup();
  {
    // Braced so the small font ends before the combo is drawn.
    FontScope small(FontFace::Proportional, 11);
    ui::label_colored(grey, row.label);
  }
  std::string& selection = app.*row.selection;
  const std::vector<std::string>& labels = row.inputs ? app.audio.input_device_labels : app.audio.output_device_labels;
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 8);
  const bool open = ui::begin_combo(row.id, trim_text(selection).empty() ? system_default_item : selection);
  note(row.id);
  if (open) {
    // The prefix keeps the click-target names apart across the four rows, which list the same
    // device labels.
    const std::string prefix = std::string(row.id) + " ";
    // Marked as selected only on an exact match with default_device_selection, although a blank
    // selection also shows this text on the closed box.
    if (item(system_default_item, selection == default_device_selection, prefix + std::string(system_default_item)))
      selection = default_device_selection;
    for (std::size_t i = 0; i < labels.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      const std::string label = labels[i];
      if (item(label, label == selection, prefix + label)) selection = label;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::EndGroup();
}

void proxy_row(App& app) {
  row_label("Port COM Virtuel :");
  ImGui::SetNextItemWidth(box_width);
  const bool open = ui::begin_combo("##proxy_port",
                                    trim_text(app.proxy_port_name).empty() ? "Désactivé" : app.proxy_port_name);
  note("##proxy_port");
  if (open) {
    // An empty name means that the virtual port is off. Choosing "Désactivé" clears the name.
    if (item("Désactivé", app.proxy_port_name.empty(), "proxy Désactivé")) app.proxy_port_name.clear();
    for (std::size_t i = 0; i < app.serial_ports.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      const std::string port = app.serial_ports[i];
      if (item(port, port == app.proxy_port_name, "proxy " + port)) app.proxy_port_name = port;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

void separator() { ImGui::Separator(); }

void settings_form(App& app) {
  model_row(app);
  add_space(5);
  port_row(app);
  add_space(5);
  text_field_row("Port Manuel :", "##manual_port", app.port_name);
  add_space(10);
  baud_row(app);
  add_space(10);

  separator();
  add_space(4);
  section_title(app, "🎙️ Cartes Son & Matrice de Routage Audio");
  add_space(6);
  ui::checkbox("🔊 Activer le retour d'écoute RX (Haut-parleurs PC)", &app.rx_audio_monitor);
  note("monitor");
  add_space(8);

  device_row(app, device_rows[0]);
  add_space(6);
  device_row(app, device_rows[1]);
  add_space(8);
  separator();
  add_space(8);
  device_row(app, device_rows[2]);
  add_space(6);
  device_row(app, device_rows[3]);
  add_space(10);

  if (ui::button("🔄 Rafraîchir les Cartes Son")) refresh_sound_devices(app);
  note("sound refresh");
  add_space(10);
  separator();
  add_space(4);

  section_title(app, "🔌 Pont CAT Virtuel (MMSSTV / Log)");
  add_space(4);
  proxy_row(app);
  add_space(4);
  text_field_row("Port Virtuel Manuel :", "##manual_proxy", app.proxy_port_name);
  {
    FontScope hint(FontFace::Italic, 10);
    ui::label_colored(grey, "Exemple : COM15 (reliez MMSSTV sur COM16 avec com0com)");
  }
}

}  // namespace

void config_window_content(App& app, UiContext&) {
  // The sound device lists are refreshed before drawing, on every frame.
  refresh_empty_sound_device_lists(app);
  // While connected, the whole form is drawn greyed and takes no input. EndDisabled must always
  // pair with this call.
  ImGui::BeginDisabled(app.link.connected);
  settings_form(app);
  ImGui::EndDisabled();
  if (app.link.connected) {
    add_space(10);
    ui::label_colored(warning_orange, "Veuillez vous déconnecter pour modifier ces paramètres.");
    note("warning");
  }
}
