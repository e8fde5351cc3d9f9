#pragma once
// The twelve floating windows, in the order the frame draws them: their names,
// titles and geometry. Settings defaults, the start-up size correction and the
// window wrappers all read their sizes from here.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

struct WindowSize {
  float width = 0;
  float height = 0;
};

struct WindowPosition {
  float x = 0;
  float y = 0;
};

// How the window's wrapper behaves (pacing, focus name, geometry tracking).
enum class WindowWrapper { Standard, Paced, Menu, Keyer, Gains };

struct FloatingWindow {
  std::string_view id_text;          // empty for the gains window, which has an identifier of its own
  std::string_view title;            // followed by the program version when title_adds_version
  bool title_adds_version = false;
  std::string_view geometry_prefix;  // settings keys prefix + "width", "height", "x", "y"; empty: not kept
  std::optional<WindowSize> os_minimum;       // handed to the toolkit every frame
  std::optional<WindowSize> startup_minimum;  // enforced on the stored size at start-up
  WindowSize default_size;
  std::optional<WindowPosition> default_position;  // none: the OS places it
  std::string_view resize_name;                    // word of the "Resize" console line
  WindowWrapper wrapper = WindowWrapper::Standard;
};

inline constexpr std::array<FloatingWindow, 12> floating_window_table = {{
    {"wiki_window", "Mini-Wiki - Guide d'Utilisation v", true, "wiki_window_", WindowSize{400, 300},
     WindowSize{540, 420}, {540, 420}, WindowPosition{300, 200}, "Wiki", WindowWrapper::Standard},
    {"config_window", "Paramètres de Communication", false, "config_window_", WindowSize{533, 558},
     WindowSize{380, 480}, {380, 480}, WindowPosition{300, 200}, "Config", WindowWrapper::Standard},
    {"mem_manager_window", "📚 Gestionnaire des Mémoires SQL", false, "mem_window_", WindowSize{600, 400},
     WindowSize{650, 500}, {650, 500}, WindowPosition{300, 200}, "Mémoires SQL", WindowWrapper::Standard},
    {"csv_window", "Importateur / Exportateur CSV", false, "csv_window_", WindowSize{380, 320}, WindowSize{420, 360},
     {420, 360}, WindowPosition{300, 200}, "CSV", WindowWrapper::Standard},
    {"", "🎚 Réglages Gains & Niveaux", false, "", std::nullopt, std::nullopt, {320, 540}, std::nullopt, "",
     WindowWrapper::Gains},
    {"keyer_window", "🎙 Lanceur d'Appel / Balise", false, "keyer_window_", WindowSize{717, 412},
     WindowSize{717, 412}, {550, 420}, WindowPosition{300, 300}, "Keyer", WindowWrapper::Keyer},
    {"menu_window", "📂 Menu Principal & Outils", false, "menu_window_", WindowSize{240, 554}, WindowSize{240, 554},
     {260, 450}, WindowPosition{200, 200}, "Menu", WindowWrapper::Menu},
    {"vfo_window", "🎛 Double VFO & Modes", false, "vfo_window_", WindowSize{460, 548}, WindowSize{460, 548},
     {280, 420}, WindowPosition{100, 100}, "VFO", WindowWrapper::Paced},
    {"mid_window", "📊 Réception & Métrologie", false, "mid_window_", WindowSize{280, 545}, WindowSize{280, 545},
     {280, 420}, WindowPosition{400, 100}, "Métrologie", WindowWrapper::Paced},
    {"right_window", "📋 Bandes, Mémoires & Base EiBi", false, "right_window_", WindowSize{316, 488},
     WindowSize{316, 488}, {280, 420}, WindowPosition{700, 100}, "Bandes/Mémoires", WindowWrapper::Paced},
    {"scope_window", "📈 Analyseur de Spectre & Waterfall", false, "scope_window_", WindowSize{604, 390},
     WindowSize{604, 390}, {600, 360}, WindowPosition{200, 550}, "Spectre/Waterfall", WindowWrapper::Paced},
    {"clock_window", "⏰ Horloge Station", false, "clock_window_", WindowSize{267, 140}, WindowSize{267, 140},
     {220, 120}, WindowPosition{500, 300}, "Horloge", WindowWrapper::Paced},
}};

// The row whose geometry keys start with this prefix ("vfo_window_", "mem_window_"...).
constexpr const FloatingWindow* window_by_geometry_prefix(std::string_view prefix) {
  for (const auto& w : floating_window_table)
    if (!w.geometry_prefix.empty() && w.geometry_prefix == prefix) return &w;
  return nullptr;
}

constexpr const FloatingWindow* window_by_id(std::string_view id_text) {
  for (const auto& w : floating_window_table)
    if (!w.id_text.empty() && w.id_text == id_text) return &w;
  return nullptr;
}
