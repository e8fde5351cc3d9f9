// Before any ImGui header: the vector operators of ImVec2.
#define IMGUI_DEFINE_MATH_OPERATORS

#include "gui/scope/scope_window.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "gui/app/radio_settings.hpp"
#include "gui/app/tuning.hpp"
#include "gui/widgets/theme.hpp"
#include "gui/widgets/widgets.hpp"
#include "platform/toolkit/labels.hpp"
#include "platform/toolkit/ui_context.hpp"

// Returns the table's own label when the span matches an entry exactly; otherwise it halves the
// span in whole kilohertz with integer division, so 15000 reads "±7 kHz" and not 7.5.
std::string span_label(std::uint32_t span) {
  for (const SpanChoice& c : span_choices)
    if (c.span == span) return std::string(c.label);
  return fmt::format("±{} kHz", span / 2000);
}

// Clamps the index to the last entry, so any palette value past the table shows the last name
// instead of reading out of bounds.
std::string_view palette_name(std::uint8_t palette) {
  constexpr std::size_t last = std::size(waterfall_palette_names) - 1;
  return waterfall_palette_names[std::min<std::size_t>(palette, last)];
}

// The bound is inclusive: a span of exactly 50'000 still tunes in 100 Hz steps.
std::uint64_t tuning_quantum(std::uint32_t span) { return span <= 50'000 ? 100 : 1000; }

// Example: frequency 14'074'000, span 20'000, fraction 0.75 gives an offset of 0.25 × 20'000 =
// 5'000, so 14'079'000 / 100 rounds to 140'790 and comes back as 14'079'000.
double frequency_at(std::uint64_t frequency, std::uint32_t span, float fraction) {
  const float offset = (fraction - 0.5f) * static_cast<float>(span);  // single precision, as the radio's own panel
  const double q = static_cast<double>(tuning_quantum(span));
  return std::round((static_cast<double>(frequency) + static_cast<double>(offset)) / q) * q;
}

std::string frequency_at_text(std::uint64_t frequency, std::uint32_t span, float fraction) {
  // The value is already a multiple of the quantum, so the 4 or 3 decimals shown never hide a
  // digit.
  const double mhz = frequency_at(frequency, span, fraction) / 1'000'000.0;
  return span <= 50'000 ? fmt::format("{:.4f}", mhz) : fmt::format("{:.3f}", mhz);
}

std::uint64_t tuned_frequency(std::uint64_t frequency, std::uint32_t span, float fraction) {
  const double hz = frequency_at(frequency, span, fraction);
  // Anything at or below zero becomes 0; the cast cannot drop a fraction because frequency_at
  // already returns a whole multiple of the quantum.
  return hz <= 0 ? 0 : static_cast<std::uint64_t>(hz);
}

Rgba spectrum_segment_color(std::uint8_t left, std::uint8_t right) {
  // Integer average, so levels 3 and 4 give 3.
  const int a = (left + right) / 2;
  // t is the averaged level mapped from about 24 (t = 0) to about 104 (t = 1) and clamped outside
  // that range; a level of 24 gives green {0, 220, 80}.
  const float t = std::clamp((static_cast<float>(a) / 160.0f - 0.15f) / 0.49999997f, 0.0f, 1.0f);
  auto channel = [](float c) { return static_cast<std::uint8_t>(std::clamp(c, 0.0f, 255.0f)); };  // truncated
  // The first half fades from green towards yellow; the second half runs from yellow down to red,
  // so t = 1 gives {255, 30, 0}.
  if (t < 0.5f) {
    const float u = 2 * t;
    return {channel(255 * u), channel(220 + 15 * u), channel(80 - 80 * u), 255};
  }
  const float u = (t - 0.5f) * 2;
  return {255, channel(235 - 205 * u), 0, 255};
}

// The dirty flag is cleared before the size check, so a malformed image is not offered again until
// something marks the waterfall dirty once more.
void upload_waterfall(App& app, UiContext& ui) {
  WaterfallState& w = app.waterfall;
  if (!w.waterfall_dirty) return;
  w.waterfall_dirty = false;
  const auto width = static_cast<std::size_t>(w.scope_waterfall_width);
  const auto height = static_cast<std::size_t>(w.scope_waterfall_height);
  // An image that does not match its sides is never handed on: the texture
  // keeps its last good picture rather than reading past the rows.
  if (width == 0 || height == 0 || w.waterfall_image.size() != width * height) return;
  // The Rgba vector is read in place as width × height × 4 bytes, which needs exactly four bytes
  // per pixel.
  static_assert(sizeof(Rgba) == 4, "the image is handed over as RGBA bytes");
  const ColorImage image{static_cast<int>(width), static_cast<int>(height),
                         std::span(reinterpret_cast<const std::uint8_t*>(w.waterfall_image.data()), width * height * 4)};
  // The first upload creates the texture. If creation returns an empty id, nothing is stored, and
  // the waterfall then draws only its heading until a later dirty image succeeds.
  if (!app.waterfall_texture) {
    const TextureId id = ui.create_texture(image);
    if (id) app.waterfall_texture = WaterfallTexture{id, image.width, image.height};
    return;
  }
  // Later uploads reuse the same texture id and record the new sides, which can differ from the
  // previous image's.
  ui.replace_texture(app.waterfall_texture->id, image);
  app.waterfall_texture->width = image.width;
  app.waterfall_texture->height = image.height;
}

namespace {

constexpr ImU32 white = rgb(255, 255, 255);
constexpr ImU32 grey = rgb(160, 160, 160);
constexpr ImU32 heading_color = rgb(220, 220, 220);
constexpr ImU32 scope_green = rgb(0, 230, 118);
constexpr ImU32 cursor_yellow = rgb(255, 235, 59);
// The spectrum's fixed height in pixels; the waterfall takes the room left below it.
constexpr float spectrum_height = 80;

ImU32 im_color(const Rgba& c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Records a named rectangle only while a ClickTargets collector is current; with none it does
// nothing.
void note_target(std::string_view name, const ImRect& rect) {
  if (ClickTargets* targets = ClickTargets::current()) targets->note(name, rect);
}
void note_last_item(std::string_view name) { note_target(name, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax())); }

// A combo box of a fixed width; its closed frame is noted before it opens.
bool begin_combo(std::string_view name, const char* id, float width, std::string_view preview) {
  // The rectangle is built from the cursor, the given width and one frame height, because after
  // the call the last item is no longer the closed box alone.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  note_target(name, ImRect(at, at + ImVec2(width, ImGui::GetFrameHeight())));
  // Applies to the next item only, so it has to come right before the combo is begun.
  ImGui::SetNextItemWidth(width);
  return ui::begin_combo(id, preview);
}

bool selectable(std::string_view text, bool selected) {
  const bool clicked = ui::selectable(text, selected);
  // Noted after the call so that the item rectangle is this row's.
  note_last_item(text);
  return clicked;
}

// Where the pointer was over the spectrum or the waterfall in this frame.
struct Hover {
  bool hovered = false;
  // Measured from the left edge of the picture: 0 at the left, 1 at the right, 0.5 in the middle.
  float fraction = 0;
};

// Text whose top centre sits on a point.
void text_top_centre(ImDrawList* draw, FontFace face, float size, ImVec2 at, ImU32 color, std::string_view text) {
  const float w = text_extent(face, size, text).x;
  // The left edge is rounded to a whole pixel so the glyph is not blurred.
  ui::draw_text(draw, font(face, size), size, ImVec2(std::round(at.x - w * 0.5f), at.y), color, text);
}

void dashed_vertical(ImDrawList* draw, float x, float y0, float y1, float dash, float period, ImU32 color) {
  // Draws a dash of `dash` pixels every `period`, and cuts the last dash at y1. With dash 3,
  // period 6 and a height of 10, the dashes cover 0–3 and 6–9.
  for (float y = y0; y < y1; y += period) draw->AddLine(ImVec2(x, y), ImVec2(x, std::min(y + dash, y1)), color, 1.0f);
}

// --- Header, span, settings ---------------------------------------------------------------

void scope_stream_toggle(App& app) {
  const char* text = app.scope_enabled ? "DÉSACTIVER LE FLUX" : "ACTIVER LE FLUX";
  // The stream's current state is passed to the button, and a click flips the state through
  // toggle_scope_stream.
  if (push_button(text, app.scope_enabled, 150, 22)) toggle_scope_stream(app);
}

void scope_header_row(App& app) {
  constexpr std::string_view title = "FRÉQ VFO:";
  const std::string frequency = fmt::format("{} MHz", format_frequency_digits(app.vfo().frequency));
  const ImVec2 title_size = text_extent(FontFace::Proportional, 11, title);
  const ImVec2 frequency_size = text_extent(FontFace::Monospace, 18, frequency);
  // The row is as tall as the largest of the 22-pixel toggle and the two texts, and each item is
  // centred on that height.
  CenteredRow row(std::max({22.0f, title_size.y, frequency_size.y}));
  row.item(title_size.y, 0);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 4);
  styled_label(FontFace::Proportional, 11, grey, title);
  row.item(frequency_size.y, ImGui::GetStyle().ItemSpacing.x);
  // The frequency's colour follows the theme: dark blue on a light theme, the scope green
  // otherwise.
  const ImU32 frequency_color = is_light_theme(app.selected_theme) ? rgb(13, 71, 161) : scope_green;
  styled_label(FontFace::Monospace, 18, frequency_color, frequency);
  // Reserves the toggle's 150 × 22 size at the row's right end before the toggle is drawn.
  row.item_right(150, 22);
  scope_stream_toggle(app);
  row.end();
}

void span_combo(App& app) {
  ImGui::AlignTextToFramePadding();
  ui::label_colored(theme_color(theme_colors.hovered_fg_stroke, app.selected_theme), "Span :");
  ImGui::SameLine();
  // The closed text goes through span_label, so a span missing from the table still reads
  // sensibly.
  if (begin_combo("span box", "##scope_span", 110, span_label(app.scope_span))) {
    for (const SpanChoice& c : span_choices)
      if (selectable(c.label, c.span == app.scope_span)) choose_scope_span(app, c.span);
    ImGui::EndCombo();
  }
}

void palette_combo(App& app) {
  WaterfallState& w = app.waterfall;
  bool chosen = false;
  ImGui::AlignTextToFramePadding();
  ui::label("Palette :");
  ImGui::SameLine();
  if (begin_combo("palette box", "##scope_palette", 150, palette_name(w.scope_waterfall_palette))) {
    for (std::size_t i = 0; i < std::size(waterfall_palette_names); ++i) {
      // The palette already chosen rebuilds the picture too.
      if (selectable(waterfall_palette_names[i], i == w.scope_waterfall_palette)) {
        w.scope_waterfall_palette = static_cast<std::uint8_t>(i);
        chosen = true;
      }
    }
    ImGui::EndCombo();
  }
  // The rebuild runs once, after the popup is closed, and only when an entry was clicked this
  // frame.
  if (chosen) rebuild_waterfall(w);
}

bool labelled_slider(std::string_view label, const char* id, float& value, float low, float high, const char* format,
                     std::string_view unit) {
  ImGui::AlignTextToFramePadding();
  ui::label(label);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(120);
  // AlwaysClamp keeps typed-in values inside low..high as well as dragged ones.
  const bool changed = ImGui::SliderFloat(id, &value, low, high, format, ImGuiSliderFlags_AlwaysClamp);
  note_last_item(label);
  ImGui::SameLine();
  ui::label(unit);
  return changed;
}

void waterfall_sliders(App& app) {
  WaterfallState& w = app.waterfall;
  // Each change to the noise floor or the contrast rebuilds the whole waterfall image through
  // rebuild_waterfall.
  if (labelled_slider("Seuil de Bruit :", "##scope_offset", w.scope_waterfall_offset, 0.0f, 150.0f, "%.1f", "dB"))
    rebuild_waterfall(w);
  ImGui::SameLine();
  ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
  ImGui::SameLine();
  if (labelled_slider("Contraste :", "##scope_gain", w.scope_waterfall_gain, 0.5f, 5.0f, "%.2f", "x"))
    rebuild_waterfall(w);
}

// --- Spectrum -----------------------------------------------------------------------------

// Quads under the line as one mesh, in pieces that each stay within 16-bit indices.
void spectrum_fill(ImDrawList* draw, const std::vector<ImVec2>& points, const std::vector<ImU32>& colors, float bottom) {
  // 8192 quads make 32768 vertices and 49152 indices per piece, so the vertex indices fit in 16
  // bits.
  constexpr std::size_t quads_per_piece = 8192;
  // The atlas's white pixel lets the textured triangles show plain vertex colours.
  const ImVec2 uv = draw->_Data->TexUvWhitePixel;
  // The bottom vertices are fully transparent, so each quad fades from the line down to nothing.
  const ImU32 clear = IM_COL32(0, 0, 0, 0);
  // n points give n − 1 quads; for example, 10000 points make pieces of 8192 and 1807 quads.
  for (std::size_t first = 0; first + 1 < points.size(); first += quads_per_piece) {
    const std::size_t count = std::min(quads_per_piece, points.size() - 1 - first);
    draw->PrimReserve(static_cast<int>(count * 6), static_cast<int>(count * 4));
    for (std::size_t i = first; i < first + count; ++i) {
      const ImVec2 a = points[i], b = points[i + 1];
      const ImU32 top = faded(colors[i], 40);
      // Read before the four vertices are written, so it is the index of this quad's first vertex.
      const auto base = static_cast<ImDrawIdx>(draw->_VtxCurrentIdx);
      draw->PrimWriteVtx(a, uv, top);
      draw->PrimWriteVtx(b, uv, top);
      draw->PrimWriteVtx(ImVec2(b.x, bottom), uv, clear);
      draw->PrimWriteVtx(ImVec2(a.x, bottom), uv, clear);
      // Two triangles per quad: top-left, top-right, bottom-right, then top-left, bottom-right,
      // bottom-left.
      draw->PrimWriteIdx(base);
      draw->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1));
      draw->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
      draw->PrimWriteIdx(base);
      draw->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2));
      draw->PrimWriteIdx(static_cast<ImDrawIdx>(base + 3));
    }
  }
}

void draw_spectrum(const App& app, const ImRect& r, float f) {
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float x0 = r.Min.x, y0 = r.Min.y, x1 = r.Max.x, y1 = r.Max.y;
  const float w = r.GetWidth(), h = r.GetHeight();
  draw->AddRectFilled(r.Min, r.Max, rgb(10, 12, 10), 4);

  const ImU32 grid = rgb(25, 30, 25);
  // Nine vertical lines at tenths of the width and three horizontal lines at quarters of the
  // height.
  for (int k = 1; k <= 9; ++k) draw->AddLine(ImVec2(x0 + k * w / 10, y0), ImVec2(x0 + k * w / 10, y1), grid, 1.0f);
  for (int k = 1; k <= 3; ++k) draw->AddLine(ImVec2(x0, y0 + k * h / 4), ImVec2(x1, y0 + k * h / 4), grid, 1.0f);

  // The middle of the picture stands for the current frequency.
  const float xc = x0 + w / 2;
  dashed_vertical(draw, xc, y0, y1, 3, 6, faded(white, 25));
  text_top_centre(draw, FontFace::Monospace, 9, ImVec2(xc, y0 + 4), scope_green, "▼");

  const float xf = x0 + f * w;
  draw->AddLine(ImVec2(xf, y0), ImVec2(xf, y1), faded(cursor_yellow, 140), 1.0f);

  const std::vector<std::uint8_t>& line = app.waterfall.spectrum_line;
  const std::size_t n = line.size();
  // With fewer than two levels there is no segment to draw, so only the grid, the marks and the
  // label appear.
  if (n >= 2) {
    std::vector<ImVec2> points(n);
    // The step is width / n, so the last point sits one step short of the right edge; with n = 4
    // and w = 400 the points fall at 0, 100, 200 and 300.
    const float step = w / static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i)
      points[i] = ImVec2(x0 + static_cast<float>(i) * step, y1 - std::min(line[i] / 160.0f, 1.0f) * h);
    std::vector<ImU32> colors(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) colors[i] = im_color(spectrum_segment_color(line[i], line[i + 1]));
    // The fill goes down first so that the line segments are drawn over it.
    spectrum_fill(draw, points, colors, y1);
    for (std::size_t i = 0; i + 1 < n; ++i) draw->AddLine(points[i], points[i + 1], colors[i], 1.5f);
  }

  const std::string label = frequency_at_text(app.vfo().frequency, app.scope_span, f) + " MHz";
  // Past three quarters of the width the label moves to the cursor's left, so it stays inside the
  // picture.
  const float label_x = f <= 0.75f ? xf + 6 : xf - 6 - text_extent(FontFace::Monospace, 10, label).x;
  ui::draw_text(draw, font(FontFace::Monospace, 10), 10, ImVec2(label_x, y0 + 6), cursor_yellow, label);
}

// Not clamped, so a pointer outside the rectangle gives a value below 0 or above 1.
float pointer_fraction(float x, const ImRect& r) { return (x - r.Min.x) / r.GetWidth(); }

void spectrum(App& app, UiContext& ui, float f, Hover& hover) {
  // Kept at 1 pixel or more, because InvisibleButton does not accept a zero size.
  const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const bool clicked = ImGui::InvisibleButton("##scope_spectrum", ImVec2(w, spectrum_height));
  const bool hovered = ImGui::IsItemHovered();
  const ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  note_target("spectrum", r);
  draw_spectrum(app, r, f);

  const bool pointer_known = ImGui::IsMousePosValid();
  // Clamped here, so a click on the spectrum always tunes inside the shown span.
  const float at = std::clamp(pointer_fraction(ImGui::GetIO().MousePos.x, r), 0.0f, 1.0f);
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The hover is recorded only when ImGui knows where the pointer is.
    if (pointer_known) hover = {true, at};
  }
  // The click first, then the wheel; both from the frequency in force.
  if (clicked && pointer_known) set_frequency(app, static_cast<std::int64_t>(tuned_frequency(app.vfo().frequency, app.scope_span, at)));
  if (hovered) step_with_wheel(app, ui.input().wheel_delta, app.vfo_step);
}

// --- Waterfall ----------------------------------------------------------------------------

void waterfall(App& app, UiContext& ui, float f, Hover& hover) {
  // The cursor text comes from the hover state the previous frame stored in the App.
  const std::string heading =
      app.scope_hovered
          ? "Historique Cascade (Waterfall) - Curseur : " +
                frequency_at_text(app.vfo().frequency, app.scope_span, app.scope_hover_fraction) +
                " MHz (Cliquer pour accorder)"
          : std::string("Historique Cascade (Waterfall) - Cliquer pour accorder");
  styled_label(FontFace::Proportional, 11, heading_color, heading);
  // Without a texture there is no clickable picture, so no hover, wheel or click is handled here.
  if (!app.waterfall_texture) return;

  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Leaves 30 pixels below the picture, but never makes it shorter than 150.
  const ImVec2 size(std::max(avail.x, 1.0f), std::max(avail.y - 30, 150.0f));
  const bool clicked = ImGui::InvisibleButton("##scope_waterfall", size);
  const bool hovered = ImGui::IsItemHovered();
  const ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  note_target("waterfall", r);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Stretched to the rectangle whatever the image's own sides.
  draw->AddImage(app.waterfall_texture->id, r.Min, r.Max, ImVec2(0, 0), ImVec2(1, 1));

  const float xc = r.Min.x + r.GetWidth() / 2;
  text_top_centre(draw, FontFace::Monospace, 9, ImVec2(xc, r.Min.y + 4), rgb(255, 87, 34), "▼");
  dashed_vertical(draw, xc, r.Min.y, r.Max.y, 4, 8, faded(scope_green, 30));

  const bool pointer_known = ImGui::IsMousePosValid();
  // Unclamped here: the hover stores a clamped copy, while the click below uses the raw value.
  const float at = pointer_fraction(ImGui::GetIO().MousePos.x, r);
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (pointer_known) hover = {true, std::clamp(at, 0.0f, 1.0f)};
    // Here the wheel comes before the click.
    step_with_wheel(app, ui.input().wheel_delta, app.vfo_step);
  }
  if (clicked && pointer_known) set_frequency(app, static_cast<std::int64_t>(tuned_frequency(app.vfo().frequency, app.scope_span, at)));

  // The cursor line is drawn last, over the image and the centre mark.
  const float xf = r.Min.x + f * r.GetWidth();
  draw->AddLine(ImVec2(xf, r.Min.y), ImVec2(xf, r.Max.y), faded(cursor_yellow, 140), 1.0f);
}

void scope_body(App& app, UiContext& ui) {
  // The pointer as the previous frame found it.
  const float f = app.scope_hovered ? app.scope_hover_fraction : 0.5f;
  Hover hover;

  scope_header_row(app);
  add_space(4);
  span_combo(app);
  add_space(4);
  const bool settings_open = ui::collapsing_header("⚙ Réglages Cascade & Couleurs");
  note_last_item("settings section");
  if (settings_open) {
    palette_combo(app);
    add_space(4);
    waterfall_sliders(app);
  }
  add_space(6);
  styled_label(FontFace::Proportional, 11, heading_color, "Spectre FFT en Temps Réel");
  spectrum(app, ui, f, hover);
  add_space(6);
  waterfall(app, ui, f, hover);

  // The fraction is kept when nothing is hovered, but scope_hovered going false makes the next
  // frame use 0.5 instead.
  app.scope_hovered = hover.hovered;
  if (hover.hovered) app.scope_hover_fraction = hover.fraction;
}

}  // namespace

void scope_window_content(App& app, UiContext& ui) {
  // Uploaded before the drawing, so this frame's picture shows a waterfall marked dirty since the
  // last frame.
  upload_waterfall(app, ui);
  scope_body(app, ui);
}

void scope_window_input(App& app, UiContext& ui) {
  // Nothing is handled until the radio link reports that it is synced.
  if (!app.link.synced) return;
  const ViewportInput& input = ui.input();
  // While the pointer is in the viewport, the window repaints at least every 150 ms, and the wheel
  // steps by the span's tuning quantum rather than by the VFO step used over the pictures.
  if (input.pointer) {
    ui.request_repaint_after(std::chrono::milliseconds(150));
    step_with_wheel(app, input.wheel_delta, tuning_quantum(app.scope_span));
  }
  // An unknown focus state counts as not focused, and keys typed into a text widget are not used
  // for tuning.
  if (ui.info().focused.value_or(false) && !input.widget_has_keyboard_focus) step_with_arrow_keys(app, input);
}
