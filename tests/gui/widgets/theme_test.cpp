/*
 * Checks apply_theme against the theme tables. For every theme the style's colour slots must match
 * panel_fill, window_fill, text_color, theme_color and accent_color, and the roundings are fixed.
 * Only the light theme has white panels. A second call overwrites edits left after the first, and
 * an out-of-range value gives Dark's colours.
 */
#include "gui/widgets/theme.hpp"

#include <gtest/gtest.h>

namespace {

// Packs a style slot into an ImU32 so it compares exactly with what the table getters return.
ImU32 slot(const ImGuiStyle& style, ImGuiCol col) { return ImGui::ColorConvertFloat4ToU32(style.Colors[col]); }

TEST(ApplyTheme, StyleFollowsTheThemeTables) {
  for (std::size_t i = 0; i < theme_count; ++i) {
    const Theme theme = static_cast<Theme>(i);
    SCOPED_TRACE(theme_labels[i]);
    ImGuiStyle style;
    apply_theme(theme, style);
    EXPECT_EQ(slot(style, ImGuiCol_WindowBg), panel_fill(theme));
    EXPECT_EQ(slot(style, ImGuiCol_PopupBg), window_fill(theme));
    EXPECT_EQ(slot(style, ImGuiCol_Text), text_color(theme));
    EXPECT_EQ(slot(style, ImGuiCol_Button), theme_color(theme_colors.inactive_weak_bg_fill, theme));
    EXPECT_EQ(slot(style, ImGuiCol_SliderGrabActive), accent_color(theme));
    EXPECT_EQ(style.WindowRounding, 8);
    EXPECT_EQ(style.PopupRounding, 6);
    EXPECT_EQ(style.FrameRounding, 2);
  }
}

TEST(ApplyTheme, OnlyTheLightThemeHasWhitePanelsAndDarkText) {
  ImGuiStyle light;
  apply_theme(Theme::Light, light);
  EXPECT_EQ(slot(light, ImGuiCol_WindowBg), IM_COL32(255, 255, 255, 255));
  EXPECT_EQ(slot(light, ImGuiCol_Text), IM_COL32(30, 30, 35, 255));
  for (Theme dark : {Theme::Dark, Theme::MediumDark, Theme::Colorful}) {
    ImGuiStyle style;
    apply_theme(dark, style);
    const ImVec4 bg = style.Colors[ImGuiCol_WindowBg];
    // A channel sum under 0.5, out of a possible 3.0, marks the background as dark.
    EXPECT_LT(bg.x + bg.y + bg.z, 0.5f) << theme_labels[theme_index(dark)];
    EXPECT_FALSE(is_light_theme(dark));
  }
}

// Slots edited after one apply_theme must come back to the next theme's values, so each call
// writes the border colour and frame rounding again.
TEST(ApplyTheme, EachFrameRewritesWhatTheLastOneLeft) {
  ImGuiStyle style;
  apply_theme(Theme::Light, style);
  style.Colors[ImGuiCol_Border] = ImVec4(1, 0, 0, 1);
  style.FrameRounding = 9;
  apply_theme(Theme::Colorful, style);
  EXPECT_EQ(slot(style, ImGuiCol_Border), theme_color(theme_colors.window_stroke, Theme::Colorful));
  EXPECT_EQ(style.FrameRounding, 2);
  EXPECT_EQ(slot(style, ImGuiCol_WindowBg), IM_COL32(10, 16, 24, 255));
}

TEST(ApplyTheme, UnknownValueReadsAsTheFirstTheme) {
  ImGuiStyle unknown, dark;
  // 7 lies outside the themes, and every colour slot must equal Dark's.
  apply_theme(static_cast<Theme>(7), unknown);
  apply_theme(Theme::Dark, dark);
  for (int c = 0; c < ImGuiCol_COUNT; ++c) EXPECT_EQ(slot(unknown, c), slot(dark, c)) << c;
}

}  // namespace
