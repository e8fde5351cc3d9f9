// Before any ImGui header: the vector operators of ImVec2.
#define IMGUI_DEFINE_MATH_OPERATORS

#include "gui/widgets/widgets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "gui/app/tuning.hpp"
#include "platform/toolkit/labels.hpp"

// --- Colours -------------------------------------------------------------------

namespace {

// Decodes an 8-bit sRGB component to linear light in 0..1 with the standard sRGB curve: the
// straight segment below 0.04045, the 2.4 power above it. For example, 255 gives 1.0.
float linear_from_srgb(int c) {
  const float v = static_cast<float>(c) / 255.0f;
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// Inverse of linear_from_srgb, rounded and clamped to 0..255. For example, 0.5 gives 0.7354 × 255
// = 187.5, which rounds to 188.
int srgb_from_linear(float l) {
  const float v = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
  return std::clamp(static_cast<int>(std::lround(v * 255.0f)), 0, 255);
}

// The 8-bit component at the given bit shift of a packed ImU32.
int channel(ImU32 color, int shift) { return static_cast<int>((color >> shift) & 0xFF); }

}  // namespace

// Scales every component by 255 / top and uses top as the straight alpha, so ImGui's blend (c ×
// top / 255) gives back the premultiplied c. For example, (69, 69, 69, 15) becomes white at alpha
// 69, and (0, 99, 47, 40) becomes (0, 255, 121) at alpha 99.
ImU32 premultiplied(int r, int g, int b, int alpha) {
  const int top = std::max({alpha, r, g, b});
  // Nothing positive to show, so the result is fully transparent. This also keeps the division
  // below from seeing zero.
  if (top <= 0) return IM_COL32(0, 0, 0, 0);
  auto unmultiply = [top](int c) { return static_cast<int>(std::lround(c * 255.0 / top)); };
  return IM_COL32(unmultiply(r), unmultiply(g), unmultiply(b), top);
}

ImU32 faded(ImU32 opaque, int alpha) {
  // Full opacity only sets the alpha bits and skips the linear-light round trip.
  if (alpha >= 255) return opaque | IM_COL32_A_MASK;
  if (alpha <= 0) return IM_COL32(0, 0, 0, 0);
  const float a = static_cast<float>(alpha) / 255.0f;
  // Each component is taken to linear light, scaled by the opacity and returned to sRGB, which
  // gives a premultiplied value. That value can exceed the alpha: faded(white, 35) fades 255 to
  // 104, so premultiplied raises the alpha to 104 and returns white at 104.
  auto fade = [a](int c) { return srgb_from_linear(linear_from_srgb(c) * a); };
  return premultiplied(fade(channel(opaque, IM_COL32_R_SHIFT)), fade(channel(opaque, IM_COL32_G_SHIFT)),
                       fade(channel(opaque, IM_COL32_B_SHIFT)), alpha);
}

Theme widget_theme() {
  // The four inactive fills must all differ, so a frame background matches at most one of them.
  static_assert(theme_colors.inactive_bg_fill[0] != theme_colors.inactive_bg_fill[1] &&
                    theme_colors.inactive_bg_fill[0] != theme_colors.inactive_bg_fill[2] &&
                    theme_colors.inactive_bg_fill[0] != theme_colors.inactive_bg_fill[3] &&
                    theme_colors.inactive_bg_fill[1] != theme_colors.inactive_bg_fill[2] &&
                    theme_colors.inactive_bg_fill[1] != theme_colors.inactive_bg_fill[3] &&
                    theme_colors.inactive_bg_fill[2] != theme_colors.inactive_bg_fill[3],
                "the frame fill tells the themes apart");
  // apply_theme writes the inactive fill into the frame background slot.
  const ImU32 frame_bg = ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_FrameBg]);
  // The index of the first fill equal to the style's frame background becomes the Theme, so
  // Theme's values must follow theme_colors' order.
  for (std::size_t t = 0; t < theme_count; ++t)
    if (theme_colors.inactive_bg_fill[t] == frame_bg) return static_cast<Theme>(t);
  // A style that matches no theme fill reads as Dark.
  return Theme::Dark;
}

ImU32 caption_color() {
  const Theme theme = widget_theme();
  return is_light_theme(theme) ? theme_color(theme_colors.inactive_fg_stroke, theme) : rgb(220, 220, 220);
}

// --- Layout helpers ----------------------------------------------------------------

void add_space(float px) {
  // Moves the cursor directly through ImGui's internal window state rather than through an item.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The cursor sits ItemSpacing.y below the last item's bottom, so subtracting the spacing records
  // the gap's end at that bottom plus px.
  window->DC.CursorPos.y += px;
  // Counted in the content size, so a frame ending with a gap keeps it.
  window->DC.CursorMaxPos.y =
      std::max(window->DC.CursorMaxPos.y, window->DC.CursorPos.y - ImGui::GetStyle().ItemSpacing.y);
}

// The gap replaces SameLine's default spacing: with ItemSpacing.x 8 and px 4, the next item starts
// 12 px after the previous one.
void same_line_gap(float px) { ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + px); }

void center_next(float w) {
  const float avail = ImGui::GetContentRegionAvail().x;
  // Only shifts when the item fits. For example, avail 300 and w 100 move the cursor 100 px right;
  // a wider item stays at the left edge.
  if (avail > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - w) * 0.5f);
}

void separator_line(float spacing) {
  // At least 1 px wide, so the Dummy below never gets a zero width.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  // Reserves the full rule's box first, so the line drawn into it does not overlap the next item.
  ImGui::Dummy(ImVec2(width, spacing));
  const Stroke stroke = noninteractive_bg_stroke(widget_theme());
  // The floor + 0.5 puts a 1 px line on a pixel centre so it stays crisp. For example, p.y 100 and
  // spacing 8 give y 104.5.
  const float y = std::floor(p.y + spacing * 0.5f) + 0.5f;
  ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, y), ImVec2(p.x + width, y), stroke.color, stroke.width);
}

// top_ is the cursor's Y in window coordinates when the row starts; every item is centred against
// it.
CenteredRow::CenteredRow(float height) : top_(ImGui::GetCursorPosY()), height_(height) {}

void CenteredRow::place_y(float item_height) {
  // Floored to whole pixels. For example, a row of height 30 and an item of height 11 start the
  // item 9 px below top_.
  ImGui::SetCursorPosY(top_ + std::floor((height_ - item_height) * 0.5f));
}

void CenteredRow::item(float item_height, float gap) {
  // The first item keeps the line's start position; later ones follow on the same line.
  if (!first_) ImGui::SameLine(0.0f, gap);
  first_ = false;
  place_y(item_height);
}

void CenteredRow::item_right(float item_width, float item_height) {
  // Default SameLine spacing, then the cursor is pushed so the item's right edge meets the
  // available region's right edge.
  if (!first_) ImGui::SameLine();
  first_ = false;
  const float avail = ImGui::GetContentRegionAvail().x;
  if (avail > item_width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + avail - item_width);
  place_y(item_height);
}

void CenteredRow::end() {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // top_ is window-local, so the window position and scroll convert it to screen Y before it is
  // set into the screen-space cursor.
  const float bottom = window->Pos.y - window->Scroll.y + top_ + height_;
  // The next line starts below the declared row height whatever the items' actual heights were.
  window->DC.CursorPos.y = bottom + ImGui::GetStyle().ItemSpacing.y;
  // Keeps the window's content size covering the full row, even when every item was shorter.
  window->DC.CursorMaxPos.y = std::max(window->DC.CursorMaxPos.y, bottom);
}

ImVec2 text_extent(FontFace face, float size, std::string_view text) {
  // Text passes through emoji_text before measuring, as it does before drawing.
  const std::string& t = emoji_text(text);
  // FLT_MAX as the maximum width and 0 as the wrap width measure the text unwrapped.
  return font(face, size)->CalcTextSizeA(size, FLT_MAX, 0.0f, t.data(), t.data() + t.size());
}

void styled_label(FontFace face, float size, ImU32 color, std::string_view text) {
  // FontScope holds the face and size only for this label.
  FontScope scope(face, size);
  ui::label_colored(color, text);
}

FrameStyle panel_frame_style(Theme theme) {
  return {.margin = {12, 12}, .rounding = 8, .stroke = noninteractive_bg_stroke(theme),
          .fill = noninteractive_bg_fill(theme)};
}

ImRect framed(const FrameStyle& style, float width, const std::function<void()>& content) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImDrawList* draw = window->DrawList;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // Keeps the inner width at least 1 px when the margins alone would use the whole width.
  width = std::max(width, 2 * style.margin.x + 1);

  // The content draws first, on the upper channel; the frame goes below it
  // once its height is known.
  ImDrawListSplitter splitter;
  // Two draw channels: the content goes to channel 1, and after the merge the frame on channel 0
  // lies beneath it.
  splitter.Split(draw, 2);
  splitter.SetCurrentChannel(draw, 1);

  ImGui::SetCursorScreenPos(ImVec2(start.x + style.margin.x, start.y + style.margin.y));
  // The group makes GetItemRectMax below report the content's bottom as one item.
  ImGui::BeginGroup();
  // The content's available width ends at the inner right edge.
  const float right = start.x + width - style.margin.x;
  const float saved_content_right = window->ContentRegionRect.Max.x;
  const float saved_work_right = window->WorkRect.Max.x;
  // Narrowing both right edges makes GetContentRegionAvail and item widths inside the content end
  // at the inner margin. They must be restored before EndGroup so the rest of the window is
  // unaffected.
  window->ContentRegionRect.Max.x = right;
  window->WorkRect.Max.x = right;
  content();
  window->ContentRegionRect.Max.x = saved_content_right;
  window->WorkRect.Max.x = saved_work_right;
  ImGui::EndGroup();

  const float content_bottom = ImGui::GetItemRectMax().y;
  // The bottom is the content's bottom, or the top margin when the content is empty, plus the
  // bottom margin. For example, start.y 100, margin 12 and content bottom 160 give a frame bottom
  // of 172.
  const ImRect frame(start, ImVec2(start.x + width, std::max(content_bottom, start.y + style.margin.y) + style.margin.y));
  splitter.SetCurrentChannel(draw, 0);
  draw->AddRectFilled(frame.Min, frame.Max, style.fill, style.rounding);
  // A zero or negative stroke width draws the fill only.
  if (style.stroke.width > 0) draw->AddRect(frame.Min, frame.Max, style.stroke.color, style.rounding, 0, style.stroke.width);
  splitter.Merge(draw);

  // Rewinds to the frame's corner and submits one item of the frame's size, so layout continues
  // below the whole frame, bottom margin included.
  ImGui::SetCursorScreenPos(start);
  ImGui::Dummy(frame.GetSize());
  return frame;
}

// --- Where clickable widgets were drawn ------------------------------------------------

namespace {
// The innermost live ClickTargets on this thread; each one remembers the one it hid in previous_.
thread_local ClickTargets* current_targets = nullptr;

void note_target(std::string_view name, const ImRect& rect) {
  // Drawing without a live ClickTargets records nothing.
  if (current_targets) current_targets->note(name, rect);
}

ImRect last_item_rect() { return ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()); }
}  // namespace

// Constructing makes this the current collector and destroying restores the previous one, so
// collectors must be destroyed in reverse order of creation.
ClickTargets::ClickTargets() : previous_(current_targets) { current_targets = this; }
ClickTargets::~ClickTargets() { current_targets = previous_; }
ClickTargets* ClickTargets::current() { return current_targets; }

std::optional<ImRect> ClickTargets::find(std::string_view name) const {
  // Linear search; names are unique because note replaces entries.
  for (const auto& [n, r] : rects_)
    if (n == name) return r;
  return std::nullopt;
}

void ClickTargets::note(std::string_view name, const ImRect& rect) {
  // A name drawn again overwrites its earlier rectangle, so the latest drawing wins and the order
  // of first appearance is kept.
  for (auto& [n, r] : rects_)
    if (n == name) {
      r = rect;
      return;
    }
  rects_.emplace_back(std::string(name), rect);
}

// --- Push button ----------------------------------------------------------------------

namespace {

// Each line centred on its own, the block centred on the point.
void draw_centred_lines(ImDrawList* draw, float size, ImVec2 centre, ImU32 color, std::string_view text, float dx) {
  ImFont* f = font(FontFace::Proportional, size);
  std::vector<std::string_view> lines;
  // Splits on '\n'; a trailing newline yields an empty last line, which still takes a line's
  // height.
  for (std::size_t begin = 0;;) {
    const std::size_t end = text.find('\n', begin);
    lines.push_back(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  // Lines are spaced by the font size, not the font's line height. For example, two lines at size
  // 11 span 22 px, so the first starts 11 px above the centre.
  const float height = size * static_cast<float>(lines.size());
  float y = centre.y - height * 0.5f;
  for (std::string_view line : lines) {
    const float w = text_extent(FontFace::Proportional, size, line).x;
    // Positions are rounded to whole pixels; dx shifts the whole line sideways.
    ui::draw_text(draw, f, size, ImVec2(std::round(centre.x - w * 0.5f) + dx, std::round(y)), color, line);
    y += size;
  }
}

}  // namespace

bool push_button(std::string_view text, bool selected, float width, float height) {
  const Theme theme = widget_theme();
  // Sizes are kept at 1 px or more because ImGui's InvisibleButton asserts on a zero size. The ID
  // comes from the text, so two buttons with the same text share an ID.
  const bool clicked = ImGui::InvisibleButton(ui::text(text), ImVec2(std::max(width, 1.0f), std::max(height, 1.0f)));
  const bool hovered = ImGui::IsItemHovered();
  // held needs the left button down, so keyboard activation does not draw the button pressed in.
  const bool held = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
  const ImRect r = last_item_rect();
  note_target(text, r);
  ImDrawList* draw = ImGui::GetWindowDrawList();

  // A dark rectangle 1.5 px lower acts as a drop shadow beneath the face.
  draw->AddRectFilled(r.Min + ImVec2(0, 1.5f), r.Max + ImVec2(0, 1.5f), rgb(15, 15, 18), 4);

  const bool sunk = selected || held;
  ImRect face = r;
  // A pressed face moves 1 px down onto its shadow.
  if (sunk) face.Translate(ImVec2(0, 1));
  const ImU32 fill = theme_color(selected ? theme_colors.active_bg_fill : theme_colors.inactive_bg_fill, theme);
  // The selected glow extends 2 px past the face, in the fill at opacity 35 faded in linear light.
  if (selected) draw->AddRectFilled(face.Min - ImVec2(2, 2), face.Max + ImVec2(2, 2), faded(fill, 35), 5);
  draw->AddRectFilled(face.Min, face.Max, fill, 4);

  const ImVec2 corner = face.Min + ImVec2(1, 1);
  // The top and left inner edges are lit when raised and dark when sunk, which makes the bevel.
  const ImU32 bevel = sunk ? rgb(10, 10, 12) : rgb(90, 90, 95);
  const float bevel_width = sunk ? 1.2f : 1.0f;
  draw->AddLine(corner, ImVec2(face.Max.x - 1, corner.y), bevel, bevel_width);
  draw->AddLine(corner, ImVec2(corner.x, face.Max.y - 1), bevel, bevel_width);
  draw->AddRect(face.Min, face.Max, rgb(30, 30, 35), 4, 0, 1.0f);
  // premultiplied(69, 69, 69, 15) becomes white at alpha 69, a light wash over the face.
  if (hovered && !selected) draw->AddRectFilled(face.Min, face.Max, premultiplied(69, 69, 69, 15), 4);

  const ImU32 text_color = theme_color(selected ? theme_colors.active_fg_stroke : theme_colors.inactive_fg_stroke, theme);
  draw_centred_lines(draw, 11, face.GetCenter(), text_color, text, 0);
  // A second pass 0.5 px to the right thickens the strokes.
  if (selected) draw_centred_lines(draw, 11, face.GetCenter(), text_color, text, 0.5f);  // reads as bold

  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return clicked;
}

// --- LED lamps ---------------------------------------------------------------------------

void status_led(bool on) {
  // Reserves a 14 × 14 item, then paints centred on it: a faint halo of radius 6.5, a core of
  // radius 4 and an outline.
  ImGui::Dummy(ImVec2(14, 14));
  const ImVec2 c = last_item_rect().GetCenter();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddCircleFilled(c, 6.5f, on ? premultiplied(0, 99, 47, 40) : premultiplied(98, 19, 17, 40));
  draw->AddCircleFilled(c, 4.0f, on ? rgb(0, 230, 118) : rgb(229, 57, 53));
  draw->AddCircle(c, 4.0f, rgb(30, 30, 35), 0, 1.0f);
}

void small_led(bool on) {
  // Reserves a 12 × 12 item; the halo is drawn only when on.
  ImGui::Dummy(ImVec2(12, 12));
  const ImVec2 c = last_item_rect().GetCenter();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  if (on) draw->AddCircleFilled(c, 5.5f, premultiplied(0, 99, 47, 40));
  draw->AddCircleFilled(c, 3.5f, on ? rgb(0, 230, 118) : rgb(80, 80, 85));
  draw->AddCircle(c, 3.5f, rgb(30, 30, 35), 0, 1.0f);
}

// --- Meters -------------------------------------------------------------------------------

namespace {
// Half away from zero, as std::lround.
long rounded(double v) { return std::lround(v); }
}  // namespace

// Capped at 100. For example, 213 gives 100W, 107 gives lround(50.23) = 50W, and every reading
// above 213 also shows 100W.
std::string po_value_text(std::uint8_t v) { return fmt::format("{}W", std::min(rounded(v * 100.0 / 213.0), 100L)); }

std::string s_value_text(std::uint8_t v) {
  // Integer steps of 2 per dB from 120 upward: 130 gives "S9 +5dB" and 241 gives "S9 +60dB".
  if (v >= 120) return fmt::format("S9 +{}dB", (v - 120) / 2);
  // Integer division by 13: 104 gives S8, and 117 through 119 give S9.
  if (v >= 13) return fmt::format("S{}", v / 13);
  return "S0";
}

std::string swr_value_text(std::uint8_t v) {
  if (v == 0) return "1.0";
  if (v > 120) return ">3.0";
  // Linear from 1.0 at 0 to 3.0 at 120: 60 gives "2.0" and 30 gives "1.5".
  return fmt::format("{:.1f}", 1.0 + 2.0 * v / 120.0);
}

// Capped at 100. For example, 60 gives 50%, and readings above 120 show 100%.
std::string alc_value_text(std::uint8_t v) { return fmt::format("{}%", std::min(rounded(v / 120.0 * 100.0), 100L)); }

// 105 gives 12.75, which shows as 13dB; 210 gives 25.5, which rounds to 26 and is capped to 25dB.
std::string comp_value_text(std::uint8_t v) { return fmt::format("{}dB", std::min(rounded(v / 210.0 * 25.5), 25L)); }

int lit_segments(std::uint8_t reading, float full_scale) {
  // A full scale of zero or less lights every segment. Otherwise, for example, 107 of 213 is
  // 0.502, and 0.502 × 24 = 12.06 rounds to 12 lit segments.
  const double fraction = full_scale > 0 ? std::clamp(reading / static_cast<double>(full_scale), 0.0, 1.0) : 1.0;
  return static_cast<int>(rounded(fraction * meter_segment_count));
}

namespace {

// A bold caption at the left and a bold value at the right of one row.
void caption_row(std::string_view caption, std::string_view value, ImU32 value_color) {
  // The caption uses caption_color; the value is right-aligned the same way
  // CenteredRow::item_right aligns its item.
  styled_label(FontFace::Strong, 11, caption_color(), caption);
  ImGui::SameLine();
  const float w = text_extent(FontFace::Strong, 11, value).x;
  const float avail = ImGui::GetContentRegionAvail().x;
  if (avail > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + avail - w);
  styled_label(FontFace::Strong, 11, value_color, value);
}

struct SegmentColors {
  ImU32 lit, unlit;
};

// By segment index over the 24 segments: 0 to 13 green, 14 to 19 yellow, 20 to 23 red, each with a
// dim unlit shade.
SegmentColors segment_colors(int i) {
  if (i < 14) return {rgb(0, 230, 118), rgb(10, 45, 25)};
  if (i < 20) return {rgb(255, 215, 0), rgb(55, 45, 10)};
  return {rgb(255, 40, 40), rgb(55, 15, 15)};
}

}  // namespace

void led_bar_meter(std::string_view title, std::uint8_t reading, const MeterScale& scale, ImU32 value_color) {
  caption_row(title, scale.value_text(reading), value_color);
  add_space(2);
  // At least 40 px wide, so the segment width below stays positive.
  const float width = std::max(ImGui::GetContentRegionAvail().x, 40.0f);
  ImGui::Dummy(ImVec2(width, 14));
  const ImRect b = last_item_rect();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(b.Min, b.Max, rgb(18, 18, 22), 4);
  draw->AddRect(b.Min, b.Max, rgb(45, 45, 50), 4, 0, 1.0f);

  const int lit = lit_segments(reading, scale.full_scale);
  // 25 gaps of 1.5 px (one at each end and 23 between segments) take 37.5 px. For example, a 277.5
  // px bar gives 10 px segments, and the last one ends 1.5 px before the right edge.
  const float s = (b.GetWidth() - 37.5f) / meter_segment_count;
  for (int i = 0; i < meter_segment_count; ++i) {
    const float x = b.Min.x + 1.5f + static_cast<float>(i) * (1.5f + s);
    const SegmentColors c = segment_colors(i);
    // Segments are inset 2 px top and bottom; those below the lit count use their lit colour.
    draw->AddRectFilled(ImVec2(x, b.Min.y + 2), ImVec2(x + s, b.Max.y - 2), i < lit ? c.lit : c.unlit, 1);
  }
}

// --- Level slider ------------------------------------------------------------------------

bool level_slider(std::string_view label, std::uint8_t& level, ImU32 accent) {
  // The label's ID scope makes each slider's "##track" ID distinct.
  ImGui::PushID(ui::text(label));
  // For example, level 128 shows 128 / 255 × 100 = 50.2, so "50 %".
  caption_row(label, fmt::format("{} %", rounded(level / 255.0 * 100.0)), accent);
  add_space(2);
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  ImGui::InvisibleButton("##track", ImVec2(width, 14));
  const ImRect t = last_item_rect();
  note_target(label, t);
  const bool hovered = ImGui::IsItemHovered();
  // The item is active from the press on, so a click sets the level as well as a drag.
  const bool dragged = ImGui::IsItemActive();
  ImGui::PopID();

  bool changed = false;
  const ImVec2 pointer = ImGui::GetIO().MousePos;
  if (dragged && ImGui::IsMousePosValid(&pointer)) {
    // The pointer comes in whole pixels; it points at the pixel's centre, so
    // the first and the last pixel of the track reach both ends.
    const double x = pointer.x + 0.5 - t.Min.x;
    // Clamped, so dragging past either end pins the value. For example, with a 200 px track at x
    // 100, a pointer at 199 gives x 99.5, fraction 0.4975 and value 127.
    const double fraction = std::clamp(x / static_cast<double>(t.GetWidth()), 0.0, 1.0);
    const auto value = static_cast<std::uint8_t>(rounded(fraction * 255.0));
    // Reports a change only when the rounded value differs, so holding still returns false.
    if (value != level) {
      level = value;
      changed = true;
    }
  }

  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(t.Min, t.Max, rgb(15, 15, 18), 3);
  draw->AddRect(t.Min, t.Max, rgb(45, 45, 50), 3, 0, 1.0f);
  // The fill width follows the level after any change this frame: 255 fills the whole track.
  const float f = static_cast<float>(level) / 255.0f * t.GetWidth();
  // No fill is drawn at level 0.
  if (f > 0) {
    draw->AddRectFilled(t.Min, ImVec2(t.Min.x + f, t.Max.y), accent, 3);
    draw->AddRectFilled(t.Min, ImVec2(t.Min.x + f, t.Min.y + 4), premultiplied(96, 96, 96, 30), 1);
  }
  const float x = t.Min.x + f;
  // An 8 px handle centred on the fill's end, 2 px taller above and below, and never more than 2
  // px past either end of the track.
  const ImVec2 handle_min(std::max(x - 4, t.Min.x - 2), t.Min.y - 2);
  const ImVec2 handle_max(std::min(x + 4, t.Max.x + 2), t.Max.y + 2);
  draw->AddRectFilled(handle_min, handle_max, rgb(180, 180, 185), 2);
  draw->AddRect(handle_min, handle_max, rgb(50, 50, 55), 2, 0, 1.0f);
  draw->AddLine(ImVec2(x, t.Min.y - 1), ImVec2(x, t.Max.y + 1), rgb(30, 30, 35), 1.5f);
  // A white outline while hovered or dragged.
  if (hovered || dragged) draw->AddRect(t.Min, t.Max, rgb(255, 255, 255), 3, 0, 1.0f);
  return changed;
}

// --- Tuning knob ---------------------------------------------------------------------

void tuning_knob(App& app) {
  // A fixed 120 × 100 hit area; the knob is drawn centred in it.
  ImGui::InvisibleButton("##tuning_knob", ImVec2(120, 100));
  const ImRect area = last_item_rect();
  note_target("tuning knob", area);
  // ImGui has no grab hand; the four-way move cursor says "drag me" best.
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);

  // The press itself moves nothing: a pointer that jumped since the last
  // frame must not turn the knob.
  if (ImGui::IsItemActive() && !ImGui::IsItemActivated()) {
    // The pointer's movement since the previous frame, in pixels.
    const ImVec2 drag = ImGui::GetIO().MouseDelta;
    // Screen Y grows downward, so subtracting it makes upward motion positive. For example, 3 px
    // right and 2 px up give d = 5.
    const float d = drag.x - drag.y;  // right or up turns it up
    if (d != 0) {
      // The angle only turns the drawn dot (0.05 radian per px) and is never wrapped.
      app.knob_angle += 0.05f * d;
      app.knob_drag_accumulator += d;
      // The cast truncates toward zero, so the remainder keeps its sign. An accumulator of 12
      // gives 2 steps and leaves 2; one of −7 gives −1 step and leaves −2.
      const auto steps = static_cast<std::int64_t>(app.knob_drag_accumulator / 5.0f);
      if (steps != 0) {
        app.knob_drag_accumulator -= 5.0f * static_cast<float>(steps);
        // Computed in signed 64 bits, so a step below zero is not wrapped around as an unsigned
        // value before set_frequency receives it.
        const auto frequency = static_cast<std::int64_t>(app.vfo().frequency);
        set_frequency(app, frequency + steps * static_cast<std::int64_t>(app.vfo_step));
      }
    }
  }

  const ImVec2 c = area.GetCenter();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Concentric circles of radius 50 down to 38 form the rim and the face.
  draw->AddCircleFilled(c, 50, rgb(15, 15, 18), 64);
  draw->AddCircleFilled(c, 48, rgb(45, 45, 48), 64);
  draw->AddCircle(c, 44, rgb(30, 30, 35), 64, 1.5f);
  draw->AddCircle(c, 40, rgb(55, 55, 58), 64, 1.0f);
  draw->AddCircleFilled(c, 38, rgb(25, 25, 28), 64);
  // The dot sits 33 px from the centre at knob_angle. With screen Y pointing down, a growing angle
  // moves it clockwise.
  const ImVec2 dot = c + ImVec2(33 * std::cos(app.knob_angle), 33 * std::sin(app.knob_angle));
  draw->AddCircleFilled(dot, 7, rgb(10, 10, 12), 24);
  draw->AddCircle(dot, 7, rgb(85, 85, 90), 24, 1.5f);
}

// --- Frequency digits -------------------------------------------------------------------

FrequencyDigits frequency_digit_groups(std::uint64_t hz) {
  // Under 100 MHz: 8 digits with dots before indexes 2 and 5, so 7074000 gives "07.074.000".
  if (hz < 100'000'000) return {fmt::format("{:08}", hz), {2, 5}};
  // 100 MHz up to 999 999 999 Hz: 9 digits with dots before indexes 3 and 6.
  if (hz < 1'000'000'000) return {fmt::format("{:09}", hz), {3, 6}};
  // Otherwise at least 10 digits with dots before indexes 1, 4 and 7.
  return {fmt::format("{:010}", hz), {1, 4, 7}};
}

std::string format_frequency_digits(std::uint64_t hz) {
  const FrequencyDigits groups = frequency_digit_groups(hz);
  std::string out;
  for (std::size_t i = 0; i < groups.digits.size(); ++i) {
    // The dot goes in before the digit whose index is listed, never after the last one.
    if (std::find(groups.dots.begin(), groups.dots.end(), i) != groups.dots.end()) out += '.';
    out += groups.digits[i];
  }
  return out;
}

namespace {

// The digits' font size; the unit text uses unit_size.
constexpr float digit_size = 36;
constexpr float unit_size = 22;
constexpr ImU32 digit_color = rgb(120, 255, 180);
constexpr std::string_view unit_text = " MHz";

bool is_dot_before(std::span<const std::size_t> dots, std::size_t i) {
  return std::find(dots.begin(), dots.end(), i) != dots.end();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 10 to the power, for the place value of a digit. Multiplication stops once another factor of 10
// would overflow, so any power of 19 or more gives 10^19.
std::uint64_t place_value(std::size_t power) {
  std::uint64_t v = 1;
  for (std::size_t i = 0; i < power && v <= UINT64_MAX / 10; ++i) v *= 10;
  return v;
}

}  // namespace

// Adds the same advances frequency_digits lays out: each dot, each digit, and zero for any other
// character.
float frequency_digits_width(std::string_view digits, std::span<const std::size_t> dots) {
  float w = 0;
  int items = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (is_dot_before(dots, i)) w += text_extent(FontFace::Proportional, digit_size, ".").x, ++items;
    if (is_digit(digits[i])) w += text_extent(FontFace::Proportional, digit_size, digits.substr(i, 1)).x;
    // Every character counts as an item, even one that is not a digit, because frequency_digits
    // gives it a zero-width Dummy.
    ++items;
  }
  w += text_extent(FontFace::Proportional, unit_size, unit_text).x;
  // One pixel per item matches the ItemSpacing.x of 1 in frequency_digits: items + 1 pieces,
  // counting the unit, have that many gaps.
  return w + static_cast<float>(items);  // 1 px between items
}

void frequency_digits(std::string_view digits, std::span<const std::size_t> dots,
                      std::optional<std::size_t> step_digit, bool blink, std::uint64_t& step) {
  // Horizontal spacing of 1 px between the dots, digits and unit for the whole readout.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(1, ImGui::GetStyle().ItemSpacing.y));
  ImFont* f = font(FontFace::Proportional, digit_size);
  // Every row item uses the height of "0" at digit size, so the digits align and the unit can
  // centre on it.
  const float row_height = text_extent(FontFace::Proportional, digit_size, "0").y;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (is_dot_before(dots, i)) {
      styled_label(FontFace::Proportional, digit_size, digit_color, ".");
      ImGui::SameLine();
    }
    const char c = digits[i];
    if (!is_digit(c)) {
      // A character that is not a digit keeps its place in the row but has no width, cannot be
      // clicked and is not recorded.
      ImGui::Dummy(ImVec2(0, row_height));
    } else {
      const std::string_view glyph = digits.substr(i, 1);
      const ImVec2 size = text_extent(FontFace::Proportional, digit_size, glyph);
      // The digit's index scopes the shared "##digit" ID so each button stays distinct.
      ImGui::PushID(static_cast<int>(i));
      const bool clicked = ImGui::InvisibleButton("##digit", size);
      ImGui::PopID();
      const ImRect r = last_item_rect();
      // Recorded as "digit 0", "digit 1" and so on by position in the string, dots not counted.
      note_target(fmt::format("digit {}", i), r);
      ImU32 color = digit_color;
      // The step digit is yellow, or a dark shade while blink is set; the other digits keep
      // digit_color.
      if (step_digit == i) color = blink ? rgb(30, 45, 35) : rgb(255, 235, 59);
      ui::draw_text(ImGui::GetWindowDrawList(), f, digit_size, r.Min, color, glyph);
      if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      // The place value counts from the last digit. For example, in "14074000" a click on index 4
      // sets step to 10^3 = 1000.
      if (clicked) step = place_value(digits.size() - 1 - i);
    }
    // SameLine follows every character, the last one too, so the unit stays on the digits' line.
    ImGui::SameLine();
  }
  // The unit centred on the digits' height, as a row centres its items.
  const ImVec2 unit = text_extent(FontFace::Proportional, unit_size, unit_text);
  // The Dummy reserves the unit's width at the digits' height; the text is then drawn by hand.
  ImGui::Dummy(ImVec2(unit.x, row_height));
  // Offset by half the height difference, rounded. For example, a row 40 px high and a unit 24 px
  // high put the unit 8 px down.
  const ImVec2 at = last_item_rect().Min + ImVec2(0, std::round((row_height - unit.y) * 0.5f));
  ui::draw_text(ImGui::GetWindowDrawList(), font(FontFace::Proportional, unit_size), unit_size, at, rgb(80, 180, 120),
                unit_text);
  // Restores the item spacing pushed at the start.
  ImGui::PopStyleVar();
}
