/*
 * Maps the theme colour tables onto ImGui's style. style_colors gives, in ImGui's slot order, the
 * ThemeTable each colour slot reads, using a few local tables beside theme_colors. apply_theme
 * takes the chosen theme's column from each table and converts it into style.Colors. It then sets
 * the roundings and border sizes, of which only the window border depends on the theme. A
 * compile-time check fails the build unless the table has one entry per slot, in order.
 */
#include "gui/widgets/theme.hpp"

#include <array>

namespace {

using theme_detail::dark_light;

// Fully transparent in every theme; used for child backgrounds, border shadow and table rows.
constexpr ThemeTable transparent = dark_light(IM_COL32(0, 0, 0, 0), IM_COL32(0, 0, 0, 0));
// A dark veil: alpha 96 in the dark themes and 25 in the light one.
constexpr ThemeTable dim_background = dark_light(IM_COL32(0, 0, 0, 96), IM_COL32(0, 0, 0, 25));

// The slots take colours only, so the four stroke colours are pulled out of the StrokeTable and
// its widths are dropped.
constexpr ThemeTable noninteractive_bg_stroke_colors = {
    theme_colors.noninteractive_bg_stroke[0].color, theme_colors.noninteractive_bg_stroke[1].color,
    theme_colors.noninteractive_bg_stroke[2].color, theme_colors.noninteractive_bg_stroke[3].color};

// One entry of style_colors: an ImGui slot and the table it reads, indexed by theme.
struct StyleColorSource {
  ImGuiCol slot;
  const ThemeTable* table;
};

// Where each of ImGui's colour slots takes its colour from. ImGui has one
// header colour for selected rows and collapsing headers alike, so it takes
// the quiet button fill; the accent stays for what is being pressed or dragged.
constexpr std::array<StyleColorSource, ImGuiCol_COUNT> style_colors = {{
    {ImGuiCol_Text, &theme_colors.inactive_fg_stroke},
    {ImGuiCol_TextDisabled, &theme_colors.noninteractive_fg_stroke},
    {ImGuiCol_WindowBg, &theme_colors.panel_fill},
    {ImGuiCol_ChildBg, &transparent},
    {ImGuiCol_PopupBg, &theme_colors.window_fill},
    {ImGuiCol_Border, &theme_colors.window_stroke},
    {ImGuiCol_BorderShadow, &transparent},
    {ImGuiCol_FrameBg, &theme_colors.inactive_bg_fill},
    {ImGuiCol_FrameBgHovered, &theme_colors.hovered_bg_fill},
    {ImGuiCol_FrameBgActive, &theme_colors.active_weak_bg_fill},
    {ImGuiCol_TitleBg, &theme_colors.noninteractive_bg_fill},
    {ImGuiCol_TitleBgActive, &theme_colors.inactive_bg_fill},
    {ImGuiCol_TitleBgCollapsed, &theme_colors.noninteractive_bg_fill},
    {ImGuiCol_MenuBarBg, &theme_colors.panel_fill},
    {ImGuiCol_ScrollbarBg, &theme_colors.noninteractive_bg_fill},
    {ImGuiCol_ScrollbarGrab, &theme_colors.inactive_bg_fill},
    {ImGuiCol_ScrollbarGrabHovered, &theme_colors.hovered_bg_fill},
    {ImGuiCol_ScrollbarGrabActive, &theme_colors.active_bg_fill},
    {ImGuiCol_CheckMark, &theme_colors.inactive_fg_stroke},
    {ImGuiCol_SliderGrab, &theme_colors.inactive_fg_stroke},
    {ImGuiCol_SliderGrabActive, &theme_colors.active_bg_fill},
    {ImGuiCol_Button, &theme_colors.inactive_weak_bg_fill},
    {ImGuiCol_ButtonHovered, &theme_colors.hovered_weak_bg_fill},
    {ImGuiCol_ButtonActive, &theme_colors.active_weak_bg_fill},
    {ImGuiCol_Header, &theme_colors.inactive_weak_bg_fill},
    {ImGuiCol_HeaderHovered, &theme_colors.hovered_weak_bg_fill},
    {ImGuiCol_HeaderActive, &theme_colors.active_weak_bg_fill},
    {ImGuiCol_Separator, &noninteractive_bg_stroke_colors},
    {ImGuiCol_SeparatorHovered, &theme_colors.hovered_bg_stroke},
    {ImGuiCol_SeparatorActive, &theme_colors.active_bg_fill},
    {ImGuiCol_ResizeGrip, &noninteractive_bg_stroke_colors},
    {ImGuiCol_ResizeGripHovered, &theme_colors.hovered_bg_stroke},
    {ImGuiCol_ResizeGripActive, &theme_colors.active_bg_fill},
    {ImGuiCol_Tab, &theme_colors.inactive_weak_bg_fill},
    {ImGuiCol_TabHovered, &theme_colors.hovered_weak_bg_fill},
    {ImGuiCol_TabActive, &theme_colors.open_weak_bg_fill},
    {ImGuiCol_TabUnfocused, &theme_colors.noninteractive_weak_bg_fill},
    {ImGuiCol_TabUnfocusedActive, &theme_colors.inactive_weak_bg_fill},
    {ImGuiCol_PlotLines, &theme_colors.inactive_fg_stroke},
    {ImGuiCol_PlotLinesHovered, &theme_colors.warning},
    {ImGuiCol_PlotHistogram, &theme_colors.active_bg_fill},
    {ImGuiCol_PlotHistogramHovered, &theme_colors.warning},
    {ImGuiCol_TableHeaderBg, &theme_colors.noninteractive_bg_fill},
    {ImGuiCol_TableBorderStrong, &theme_colors.window_stroke},
    {ImGuiCol_TableBorderLight, &noninteractive_bg_stroke_colors},
    {ImGuiCol_TableRowBg, &transparent},
    {ImGuiCol_TableRowBgAlt, &transparent},  // no striping
    {ImGuiCol_TextSelectedBg, &theme_colors.selection_fill},
    {ImGuiCol_DragDropTarget, &theme_colors.warning},
    {ImGuiCol_NavHighlight, &theme_colors.hyperlink},
    {ImGuiCol_NavWindowingHighlight, &theme_colors.hovered_fg_stroke},
    {ImGuiCol_NavWindowingDimBg, &dim_background},
    {ImGuiCol_ModalWindowDimBg, &dim_background},
}};

// A missing entry would be a default one with slot 0, so the order alone finds
// it (an address compared with null is no constant under the sanitizers).
constexpr bool slots_in_order() {
  // A repeated, swapped or missing entry makes some index differ from its slot, which fails the
  // assertion below.
  for (int i = 0; i < ImGuiCol_COUNT; ++i)
    if (style_colors[i].slot != i) return false;
  return true;
}
static_assert(slots_in_order(), "one source per ImGui colour slot, in slot order");

}  // namespace

void apply_theme(Theme theme, ImGuiStyle& style) {
  // Any Theme value past the four tables falls back to index 0.
  const std::size_t t = theme_index(theme);
  // Each packed colour becomes ImGui's float RGBA, 0 to 1 per channel.
  for (const StyleColorSource& s : style_colors) style.Colors[s.slot] = ImGui::ColorConvertU32ToFloat4((*s.table)[t]);

  // These metrics are the same in every theme; only the colours and the window border depend on t.
  style.WindowRounding = theme_metrics::window_rounding;
  // One pixel wherever the theme has a window stroke; with the current tables, that is every
  // theme.
  style.WindowBorderSize = theme_colors.window_stroke[t] != 0 ? 1.0f : 0.0f;
  style.ChildRounding = theme_metrics::widget_rounding;
  style.PopupRounding = theme_metrics::menu_rounding;
  // Popups keep a 1 px border in every theme, whatever the window stroke.
  style.PopupBorderSize = 1.0f;
  style.FrameRounding = theme_metrics::widget_rounding;
  style.FrameBorderSize = 0.0f;  // inactive widgets have no frame stroke
  style.TabRounding = theme_metrics::widget_rounding;
  style.GrabRounding = style.GrabMinSize * 0.5f;  // round slider handles
  style.ScrollbarRounding = theme_metrics::widget_rounding;
}

// Goes through the Theme overload on ImGui::GetStyle(), the style of whichever context is current
// at the call.
void apply_theme(const App& app) { apply_theme(app.selected_theme, ImGui::GetStyle()); }
