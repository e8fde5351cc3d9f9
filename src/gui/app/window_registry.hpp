#pragma once
// The window registry: the twelve floating windows, in the order the frame
// draws them, with their names, titles and geometry rules, and the state
// the App keeps of each (shown, open, size and place) in one array indexed
// like the table. Settings, the start-up size correction, the wrappers, the
// menu and the layout all go through it.
#include <array>
#include <cstddef>
#include <cstdint>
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
  bool shown_by_default = false;  // the show flag of an empty settings table
  bool shown_by_recenter = false;  // "Recentrer 🚨" shows it
};

// The rows of floating_window_table, by name.
enum class WindowRow : std::uint8_t { Wiki, Config, MemManager, Csv, Gains, Keyer, Menu, Vfo, Mid, Right, Scope, Clock };

inline constexpr std::size_t floating_window_count = 12;

inline constexpr std::array<FloatingWindow, floating_window_count> floating_window_table = {{
    {"wiki_window", "Mini-Wiki - Guide d'Utilisation v", true, "wiki_window_", WindowSize{400, 300},
     WindowSize{540, 420}, {540, 420}, WindowPosition{300, 200}, "Wiki", WindowWrapper::Standard},
    {"config_window", "Paramètres de Communication", false, "config_window_", WindowSize{533, 558},
     WindowSize{380, 480}, {380, 480}, WindowPosition{300, 200}, "Config", WindowWrapper::Standard},
    {"mem_manager_window", "📚 Gestionnaire des Mémoires SQL", false, "mem_window_", WindowSize{600, 400},
     WindowSize{650, 500}, {650, 500}, WindowPosition{300, 200}, "Mémoires SQL", WindowWrapper::Standard, false,
     true},
    {"csv_window", "Importateur / Exportateur CSV", false, "csv_window_", WindowSize{380, 320}, WindowSize{420, 360},
     {420, 360}, WindowPosition{300, 200}, "CSV", WindowWrapper::Standard},
    {"", "🎚 Réglages Gains & Niveaux", false, "", std::nullopt, std::nullopt, {320, 540}, std::nullopt, "",
     WindowWrapper::Gains},
    {"keyer_window", "🎙 Lanceur d'Appel / Balise", false, "keyer_window_", WindowSize{717, 412},
     WindowSize{717, 412}, {550, 420}, WindowPosition{300, 300}, "Keyer", WindowWrapper::Keyer, false, true},
    {"menu_window", "📂 Menu Principal & Outils", false, "menu_window_", WindowSize{240, 554}, WindowSize{240, 554},
     {260, 450}, WindowPosition{200, 200}, "Menu", WindowWrapper::Menu, false, true},
    {"vfo_window", "🎛 Double VFO & Modes", false, "vfo_window_", WindowSize{460, 548}, WindowSize{460, 548},
     {280, 420}, WindowPosition{100, 100}, "VFO", WindowWrapper::Paced, true, true},
    {"mid_window", "📊 Réception & Métrologie", false, "mid_window_", WindowSize{280, 545}, WindowSize{280, 545},
     {280, 420}, WindowPosition{400, 100}, "Métrologie", WindowWrapper::Paced, true, true},
    {"right_window", "📋 Bandes, Mémoires & Base EiBi", false, "right_window_", WindowSize{316, 488},
     WindowSize{316, 488}, {280, 420}, WindowPosition{700, 100}, "Bandes/Mémoires", WindowWrapper::Paced, true,
     true},
    {"scope_window", "📈 Analyseur de Spectre & Waterfall", false, "scope_window_", WindowSize{604, 390},
     WindowSize{604, 390}, {600, 360}, WindowPosition{200, 550}, "Spectre/Waterfall", WindowWrapper::Paced, false,
     true},
    {"clock_window", "⏰ Horloge Station", false, "clock_window_", WindowSize{267, 140}, WindowSize{267, 140},
     {220, 120}, WindowPosition{500, 300}, "Horloge", WindowWrapper::Paced, false, true},
}};

constexpr std::size_t row_index(WindowRow row) { return static_cast<std::size_t>(row); }
constexpr const FloatingWindow& floating_window(WindowRow row) { return floating_window_table[row_index(row)]; }

constexpr bool rows_follow_table() {
  constexpr std::string_view ids[] = {"wiki_window", "config_window", "mem_manager_window", "csv_window", "",
                                      "keyer_window", "menu_window", "vfo_window", "mid_window", "right_window",
                                      "scope_window", "clock_window"};
  for (std::size_t i = 0; i < floating_window_count; ++i)
    if (floating_window_table[i].id_text != ids[i]) return false;
  return true;
}
static_assert(rows_follow_table(), "one WindowRow per table row, in the same order");

// The eleven windows that keep their size and place, in the order the
// settings store them (and the layout keeps their places).
inline constexpr std::array<WindowRow, 11> geometry_order = {
    WindowRow::Vfo,   WindowRow::Mid,        WindowRow::Right,  WindowRow::Scope, WindowRow::Keyer, WindowRow::Clock,
    WindowRow::Menu,  WindowRow::MemManager, WindowRow::Config, WindowRow::Wiki,  WindowRow::Csv};

// When the focus comes to the strip, the shown windows are raised in this order.
inline constexpr std::array<WindowRow, 11> raise_order = {
    WindowRow::Vfo,   WindowRow::Mid,        WindowRow::Right,  WindowRow::Scope, WindowRow::Clock, WindowRow::Menu,
    WindowRow::Keyer, WindowRow::MemManager, WindowRow::Config, WindowRow::Wiki,  WindowRow::Csv};

// The row whose geometry keys start with this prefix ("vfo_window_", "mem_window_"...).
constexpr std::optional<WindowRow> row_by_geometry_prefix(std::string_view prefix) {
  for (std::size_t i = 0; i < floating_window_count; ++i)
    if (!floating_window_table[i].geometry_prefix.empty() && floating_window_table[i].geometry_prefix == prefix)
      return static_cast<WindowRow>(i);
  return std::nullopt;
}

constexpr std::optional<WindowRow> row_by_id(std::string_view id_text) {
  for (std::size_t i = 0; i < floating_window_count; ++i)
    if (!floating_window_table[i].id_text.empty() && floating_window_table[i].id_text == id_text)
      return static_cast<WindowRow>(i);
  return std::nullopt;
}

// One flag per row of floating_window_table, in the same order.
using WindowRowFlags = std::array<bool, floating_window_count>;

// --- What the App keeps of each window ------------------------------------------

// Inner size and outer position, in logical pixels.
struct WindowGeometry {
  float width = 0;
  float height = 0;
  float x = 0;
  float y = 0;
};

struct WindowState {
  bool show = false;  // drawn in the coming frames (the call launcher's live flag)
  bool open = false;  // its OS window exists; the gains window's never is
  WindowGeometry geometry;  // the gains window keeps none
};

// The default geometry of a row: its default size and place.
constexpr WindowGeometry default_geometry(const FloatingWindow& window) {
  const WindowPosition at = window.default_position.value_or(WindowPosition{});
  return {window.default_size.width, window.default_size.height, at.x, at.y};
}

struct WindowRegistry {
  std::array<WindowState, floating_window_count> rows = [] {
    std::array<WindowState, floating_window_count> start{};
    for (std::size_t i = 0; i < floating_window_count; ++i) {
      const FloatingWindow& w = floating_window_table[i];
      start[i].show = w.shown_by_default;
      if (!w.geometry_prefix.empty()) start[i].geometry = default_geometry(w);
    }
    return start;
  }();

  WindowState& operator[](WindowRow row) { return rows[row_index(row)]; }
  const WindowState& operator[](WindowRow row) const { return rows[row_index(row)]; }
  WindowState& operator[](std::size_t row) { return rows[row]; }
  const WindowState& operator[](std::size_t row) const { return rows[row]; }
};
