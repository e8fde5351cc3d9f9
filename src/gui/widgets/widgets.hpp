#pragma once
// The panels' own widgets, drawn with ImGui's painter: a raised push button,
// two LED lamps, the 24-segment bar meter, a level slider, the tuning knob and
// the big clickable frequency digits. None keeps state between frames: each
// reports through its result or the App field it is handed.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/app/app.hpp"
#include "gui/widgets/theme.hpp"
#include "platform/toolkit/fonts.hpp"

// --- Colours -------------------------------------------------------------------

constexpr ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

// ImGui blends straight alpha. A premultiplied colour (components already
// multiplied by alpha) converts exactly while no component exceeds the alpha;
// a brighter one (a glow that adds light) gets its alpha raised to its
// brightest component, which keeps the light it adds and darkens what lies
// below a little more.
ImU32 premultiplied(int r, int g, int b, int alpha);
// An opaque colour at an opacity, faded in linear light (premultiplied, as
// above, then handed to ImGui).
ImU32 faded(ImU32 opaque, int alpha);

// The theme that apply_theme last wrote into the current context's style
// (Dark for a style it never wrote).
Theme widget_theme();

// The light grey (220, 220, 220) of the panels' fixed captions; under the
// light theme, on whose white panels it cannot be read, the theme's text colour.
ImU32 caption_color();

// --- Layout helpers ----------------------------------------------------------------

// A vertical gap of the given pixels on top of the item spacing.
void add_space(float px);
// The next item of a row px further right than the item spacing.
void same_line_gap(float px);
// Places the next item of width w in the middle of the available width.
void center_next(float w);
// A horizontal rule across the available width with space above and below,
// in the theme's quiet stroke.
void separator_line(float spacing);

// One line of items of different heights, each centred on the line's height.
class CenteredRow {
 public:
  explicit CenteredRow(float height);
  // Before each item: the first at the line's start, the others gap px after
  // the previous one; at the height that centres an item of this height.
  void item(float item_height, float gap);
  // Before the last item, of this width, placed against the right edge.
  void item_right(float item_width, float item_height);
  // After the last item: the cursor to the next line.
  void end();

 private:
  void place_y(float item_height);
  float top_;  // in window coordinates
  float height_;
  bool first_ = true;
};

// Painter text measured and drawn in one of the toolkit's faces.
ImVec2 text_extent(FontFace face, float size, std::string_view text);
// A label item in a face, size and colour.
void styled_label(FontFace face, float size, ImU32 color, std::string_view text);

// A rounded frame around content: fill and stroke behind whatever the
// content draws, margins inside.
struct FrameStyle {
  ImVec2 margin{0, 0};  // left and right, top and bottom
  float rounding = 0;
  Stroke stroke;
  ImU32 fill = 0;
};
// The frame the VFO, reception and bands panels share.
FrameStyle panel_frame_style(Theme theme);
// Draws the content in a frame of the given outer width at the cursor; the
// content's available width is that width less the margins. Returns the
// frame's screen rectangle.
ImRect framed(const FrameStyle& style, float width, const std::function<void()>& content);

// --- Widgets ---------------------------------------------------------------------------

// A raised button of exactly width x height; true when clicked (or activated
// from the keyboard) in this frame. Selected draws it pressed in and lit.
bool push_button(std::string_view text, bool selected, float width, float height);

// 14 x 14 lamp: green when on, red when off.
void status_led(bool on);
// 12 x 12 lamp: green when on, grey when off.
void small_led(bool on);

// One bar meter's full scale and value text.
struct MeterScale {
  float full_scale;
  std::string (*value_text)(std::uint8_t reading);
};
std::string po_value_text(std::uint8_t reading);
std::string s_value_text(std::uint8_t reading);
std::string swr_value_text(std::uint8_t reading);
std::string alc_value_text(std::uint8_t reading);
std::string comp_value_text(std::uint8_t reading);

struct MeterScales {
  MeterScale po, s, swr, alc, comp;
};
inline constexpr MeterScales meter_scales = {
    .po = {213, po_value_text},
    .s = {241, s_value_text},
    .swr = {120, swr_value_text},
    .alc = {120, alc_value_text},
    .comp = {210, comp_value_text},
};

inline constexpr int meter_segment_count = 24;
// Segments lit for a reading: none at 0, all at or above the full scale.
int lit_segments(std::uint8_t reading, float full_scale);
// Title and value on one row, the segment bar below, the full width.
void led_bar_meter(std::string_view title, std::uint8_t reading, const MeterScale& scale, ImU32 value_color);

// Edits a level 0..255 by click or drag on its track; true when it changed
// in this frame.
bool level_slider(std::string_view label, std::uint8_t& level, ImU32 accent);

// The rotary knob: every 5 px of drag (right or up is up) tunes one vfo_step
// through set_frequency; the rest carries over to the next frame.
void tuning_knob(App& app);

// A frequency's zero-padded digits and the indexes before which a dot stands.
struct FrequencyDigits {
  std::string digits;
  std::vector<std::size_t> dots;
};
FrequencyDigits frequency_digit_groups(std::uint64_t hz);
// "14.074.000", "07.074.000", "145.500.000", "1.296.000.000".
std::string format_frequency_digits(std::uint64_t hz);

// The big readout digits: a click on digit i sets step to its place value.
// The step digit is drawn yellow, or dark while blink is set.
void frequency_digits(std::string_view digits, std::span<const std::size_t> dots,
                      std::optional<std::size_t> step_digit, bool blink, std::uint64_t& step);
// The width frequency_digits takes, to centre it.
float frequency_digits_width(std::string_view digits, std::span<const std::size_t> dots);

// --- Where clickable widgets were drawn ------------------------------------------------

// While one exists on this thread, push_button, level_slider, tuning_knob and
// frequency_digits note the screen rectangle of what they draw under their
// text ("digit 0" ... for the digits, "tuning knob" for the knob), so that a
// headless test can click a control by its name. The latest drawing wins.
class ClickTargets {
 public:
  ClickTargets();
  ~ClickTargets();
  ClickTargets(const ClickTargets&) = delete;
  ClickTargets& operator=(const ClickTargets&) = delete;

  std::optional<ImRect> find(std::string_view name) const;
  void note(std::string_view name, const ImRect& rect);
  static ClickTargets* current();

 private:
  std::vector<std::pair<std::string, ImRect>> rects_;
  ClickTargets* previous_;
};
