#pragma once
// The four display themes as data: the colours that vary by theme, one table
// each indexed by Theme, and the visuals they make up. apply_theme maps them
// onto ImGui's style every frame; the program's own widgets (panel frames,
// LEDs, meters) read the exact colours from here.
#include <imgui.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "gui/app/app.hpp"

inline constexpr std::size_t theme_count = 4;

// One colour per theme, indexed by Theme.
using ThemeTable = std::array<ImU32, theme_count>;

struct Stroke {
  float width = 0;
  ImU32 color = IM_COL32(0, 0, 0, 0);
};
using StrokeTable = std::array<Stroke, theme_count>;

inline constexpr std::size_t theme_index(Theme theme) {
  const auto i = static_cast<std::size_t>(theme);
  return i < theme_count ? i : 0;
}
inline constexpr bool is_light_theme(Theme theme) { return theme == Theme::Light; }

// Menu labels, indexed by Theme.
inline constexpr std::array<std::string_view, theme_count> theme_labels = {
    "Sombre (Charbon)", "Moyen Foncé (Ardoise)", "Coloré (Sarcelle & Or)", "Clair (Blanc lumineux)"};

namespace theme_detail {
constexpr ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }
// The same colour for the three dark themes, another for the light one.
constexpr ThemeTable dark_light(ImU32 dark, ImU32 light) { return {dark, dark, dark, light}; }
}  // namespace theme_detail

struct ThemeColors {
  // Widget states: frame stroke (bg), text and marks (fg), fill, button fill (weak).
  StrokeTable noninteractive_bg_stroke;
  ThemeTable noninteractive_fg_stroke;
  ThemeTable noninteractive_bg_fill;
  ThemeTable noninteractive_weak_bg_fill;
  ThemeTable inactive_fg_stroke;
  ThemeTable inactive_bg_fill;
  ThemeTable inactive_weak_bg_fill;
  ThemeTable hovered_bg_stroke;
  ThemeTable hovered_fg_stroke;
  ThemeTable hovered_bg_fill;
  ThemeTable hovered_weak_bg_fill;
  ThemeTable active_bg_stroke;
  ThemeTable active_fg_stroke;
  ThemeTable active_bg_fill;  // the accent
  ThemeTable active_weak_bg_fill;
  ThemeTable open_bg_stroke;
  ThemeTable open_fg_stroke;
  ThemeTable open_bg_fill;
  ThemeTable open_weak_bg_fill;
  // Everything else.
  ThemeTable selection_fill;
  ThemeTable selection_stroke;
  ThemeTable hyperlink;
  ThemeTable faint_bg;
  ThemeTable extreme_bg;  // text field background
  ThemeTable code_bg;
  ThemeTable warning;
  ThemeTable error;
  ThemeTable window_fill;
  ThemeTable panel_fill;
  ThemeTable window_shadow;
  ThemeTable window_stroke;
  ThemeTable popup_shadow;
  StrokeTable text_cursor;
};

inline constexpr ThemeColors theme_colors = [] {
  using namespace theme_detail;
  ThemeColors c{};
  c.noninteractive_bg_stroke = {{{1.5f, rgb(45, 45, 50)},
                                 {1.5f, rgb(68, 74, 82)},
                                 {1.5f, rgb(32, 48, 64)},
                                 {1.5f, rgb(200, 203, 208)}}};
  c.noninteractive_fg_stroke = dark_light(rgb(140, 140, 140), rgb(30, 30, 35));
  c.noninteractive_bg_fill = {rgb(25, 25, 30), rgb(48, 52, 58), rgb(20, 32, 44), rgb(233, 235, 238)};
  c.noninteractive_weak_bg_fill = dark_light(rgb(27, 27, 27), rgb(248, 248, 248));
  c.inactive_fg_stroke = {rgb(220, 220, 220), rgb(230, 230, 230), rgb(240, 240, 240), rgb(30, 30, 35)};
  c.inactive_bg_fill = {rgb(45, 45, 50), rgb(58, 64, 72), rgb(32, 48, 64), rgb(220, 223, 228)};
  c.inactive_weak_bg_fill = dark_light(rgb(60, 60, 60), rgb(230, 230, 230));
  c.hovered_bg_stroke = dark_light(rgb(150, 150, 150), rgb(105, 105, 105));
  c.hovered_fg_stroke = dark_light(rgb(255, 255, 255), rgb(0, 0, 0));
  c.hovered_bg_fill = {rgb(55, 55, 60), rgb(70, 78, 88), rgb(44, 68, 88), rgb(205, 208, 215)};
  c.hovered_weak_bg_fill = dark_light(rgb(70, 70, 70), rgb(220, 220, 220));
  c.active_bg_stroke = dark_light(rgb(255, 255, 255), rgb(0, 0, 0));
  c.active_fg_stroke = dark_light(rgb(0, 0, 0), rgb(255, 255, 255));
  c.active_bg_fill = {rgb(0, 230, 118), rgb(200, 150, 20), rgb(255, 215, 0), rgb(13, 71, 161)};
  c.active_weak_bg_fill = dark_light(rgb(55, 55, 55), rgb(165, 165, 165));
  c.open_bg_stroke = dark_light(rgb(60, 60, 60), rgb(160, 160, 160));
  c.open_fg_stroke = dark_light(rgb(210, 210, 210), rgb(0, 0, 0));
  c.open_bg_fill = dark_light(rgb(27, 27, 27), rgb(220, 220, 220));
  c.open_weak_bg_fill = dark_light(rgb(45, 45, 45), rgb(220, 220, 220));
  c.selection_fill = {rgb(0, 230, 118), rgb(150, 120, 20), rgb(255, 215, 0), rgb(13, 71, 161)};
  c.selection_stroke = dark_light(rgb(0, 0, 0), rgb(255, 255, 255));
  c.hyperlink = dark_light(rgb(90, 170, 255), rgb(0, 155, 255));
  c.faint_bg = dark_light(IM_COL32(5, 5, 5, 0), IM_COL32(5, 5, 5, 0));
  c.extreme_bg = dark_light(rgb(10, 10, 10), rgb(255, 255, 255));
  c.code_bg = dark_light(rgb(64, 64, 64), rgb(230, 230, 230));
  c.warning = dark_light(rgb(255, 143, 0), rgb(255, 100, 0));
  c.error = dark_light(rgb(255, 0, 0), rgb(255, 0, 0));
  c.window_fill = {rgb(18, 18, 22), rgb(38, 42, 47), rgb(15, 23, 33), rgb(244, 245, 247)};
  c.panel_fill = {rgb(12, 12, 14), rgb(30, 34, 38), rgb(10, 16, 24), rgb(255, 255, 255)};
  c.window_shadow = dark_light(IM_COL32(0, 0, 0, 96), IM_COL32(0, 0, 0, 25));
  c.window_stroke = dark_light(rgb(60, 60, 60), rgb(190, 190, 190));
  c.popup_shadow = dark_light(IM_COL32(0, 0, 0, 96), IM_COL32(0, 0, 0, 25));
  c.text_cursor = {{{2.0f, rgb(192, 222, 255)},
                    {2.0f, rgb(192, 222, 255)},
                    {2.0f, rgb(192, 222, 255)},
                    {2.0f, rgb(0, 83, 125)}}};
  return c;
}();

// Colour of a table for a theme.
constexpr ImU32 theme_color(const ThemeTable& table, Theme theme) { return table[theme_index(theme)]; }
constexpr Stroke theme_stroke(const StrokeTable& table, Theme theme) { return table[theme_index(theme)]; }

// The colours the panels and widgets use most.
constexpr Stroke noninteractive_bg_stroke(Theme t) { return theme_stroke(theme_colors.noninteractive_bg_stroke, t); }
constexpr ImU32 noninteractive_bg_fill(Theme t) { return theme_color(theme_colors.noninteractive_bg_fill, t); }
constexpr ImU32 noninteractive_fg_stroke(Theme t) { return theme_color(theme_colors.noninteractive_fg_stroke, t); }
constexpr ImU32 accent_color(Theme t) { return theme_color(theme_colors.active_bg_fill, t); }
constexpr ImU32 window_fill(Theme t) { return theme_color(theme_colors.window_fill, t); }
constexpr ImU32 panel_fill(Theme t) { return theme_color(theme_colors.panel_fill, t); }
constexpr ImU32 text_color(Theme t) { return theme_color(theme_colors.inactive_fg_stroke, t); }

// Fixed metrics of every theme.
namespace theme_metrics {
inline constexpr float widget_rounding = 2;
inline constexpr float hovered_rounding = 3;
inline constexpr float window_rounding = 8;
inline constexpr float menu_rounding = 6;
inline constexpr float resize_corner_size = 12;
inline constexpr float clip_rect_margin = 3;
}  // namespace theme_metrics

// Rewrites a style from the theme.
void apply_theme(Theme theme, ImGuiStyle& style);
// The current ImGui context's style from the App's theme; every context (the
// strip's and each window's) gets it before anything is drawn.
void apply_theme(const App& app);
