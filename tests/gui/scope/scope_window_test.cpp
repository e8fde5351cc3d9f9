/*
 * Checks the scope window in headless frames. The first three tests call the window's pure
 * functions directly: span labels, tuning quantum, palette names, the frequency under the pointer
 * and the spectrum colours. The ScopeWindow fixture draws the window content and then its input
 * step in each frame, through FakeUi, which records repaint requests and texture uploads, and
 * LinkedApp, which records the commands sent to the radio. Tests drive clicks, wheel turns and
 * keys, then read the VFO, the scope fields, the recorded uploads and commands, and the draw lists
 * ImGui produced. Tuning is always checked against the band's bottom of 30,000 Hz and the model's
 * max_frequency.
 */
#include "gui/scope/scope_window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "comm/civ.hpp"
#include "platform/toolkit/labels.hpp"
#include "support/fake_ui.hpp"
#include "support/linked_app.hpp"
#include "support/widget_frame.hpp"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Levels run from first to first+129 and repeat every 10 samples: with first 30 they go 30, 43,
// 56, …, and back to 30 at i = 10. A different first gives lines that can be told apart.
Bytes sweep(std::size_t n, std::uint8_t first = 30) {
  Bytes line(n);
  for (std::size_t i = 0; i < n; ++i) line[i] = static_cast<std::uint8_t>(first + (i * 13) % 130);
  return line;
}

// The expected RGBA bytes of a line under the waterfall's current palette and sliders, four per
// level, laid out like one texture row.
std::vector<std::uint8_t> colour_bytes(const WaterfallState& w, const Bytes& line) {
  std::vector<std::uint8_t> out;
  for (std::uint8_t v : line) {
    const Rgba c = waterfall_color(w, v);
    out.insert(out.end(), {c.r, c.g, c.b, c.a});
  }
  return out;
}

// Row r starts at r × width × 4 bytes; with width 475, row 1 starts at byte 1900.
std::vector<std::uint8_t> row_of(const TextureUpload& u, int row) {
  const auto begin = u.rgba.begin() + static_cast<std::ptrdiff_t>(row) * u.width * 4;
  return {begin, begin + u.width * 4};
}

// Every pixel must be opaque black (0, 0, 0, 255); an empty buffer counts as black.
bool all_black(const std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    if (rgba[i] != 0 || rgba[i + 1] != 0 || rgba[i + 2] != 0 || rgba[i + 3] != 255) return false;
  return true;
}

// Labels show the half span: 5,000 gives "±2.5 kHz" and 7,000 gives "±3". The quantum is 100 Hz up
// to a 50,000 span and 1000 Hz above it. Palette index 9, past the list, gets the same name as 6.
TEST(ScopeTables, SpanTextsQuantumAndPaletteNames) {
  EXPECT_EQ(span_label(5'000), "±2.5 kHz");
  EXPECT_EQ(span_label(50'000), "±25 kHz");
  EXPECT_EQ(span_label(1'000'000), "±500 kHz");
  EXPECT_EQ(span_label(7'000), "±3 kHz") << "whole kilohertz of the half span";
  EXPECT_EQ(span_label(1'999), "±0 kHz");
  EXPECT_EQ(tuning_quantum(50'000), 100u);
  EXPECT_EQ(tuning_quantum(50'001), 1000u);
  EXPECT_EQ(palette_name(0), "Arc-en-ciel (SDR)");
  EXPECT_EQ(palette_name(6), "Niveaux de Gris");
  EXPECT_EQ(palette_name(9), "Niveaux de Gris");
}

// The cases follow centre + (fraction − 0.5) × span, rounded to the quantum. For example,
// 14,074,000 + 0.25 × 50,000 = 14,086,500, shown as "14.0865". At the 1000 Hz quantum the text has
// three decimals, so 14,099,000 shows as "14.099". Below zero the text goes negative, and the
// tuned value stops at 0.
TEST(ScopeTables, FrequencyUnderThePointer) {
  struct Case {
    std::uint64_t centre;
    std::uint32_t span;
    float fraction;
    const char* text;
    std::uint64_t tuned;
  };
  const std::vector<Case> cases = {
      {14'074'000, 50'000, 0.75f, "14.0865", 14'086'500},
      {14'074'000, 100'000, 0.75f, "14.099", 14'099'000},
      {14'074'000, 50'000, 0.5f, "14.0740", 14'074'000},
      {14'074'000, 5'000, 0.25f, "14.0728", 14'072'800},  // 140727.5 quanta: half away from zero
      {7'100'000, 20'000, 0.9f, "7.1080", 7'108'000},
      {30'000, 1'000'000, 0.0f, "-0.470", 0},  // left of the band: the click hands 0 to set_frequency
      {30'000, 1'000'000, 0.5f, "0.030", 30'000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frequency_at_text(c.centre, c.span, c.fraction), c.text) << c.centre << " " << c.span << " " << c.fraction;
    EXPECT_EQ(tuned_frequency(c.centre, c.span, c.fraction), c.tuned) << c.centre << " " << c.span << " " << c.fraction;
  }
}

// The colour depends on both end levels of a segment; equal pairs and the 63–66 pair show the band
// edges and the averaging.
TEST(ScopeTables, SpectrumSegmentColours) {
  struct Case {
    std::uint8_t left, right;
    Rgba color;
  };
  const std::vector<Case> cases = {
      {0, 0, {0, 220, 80, 255}},      // weak: green
      {24, 24, {0, 220, 80, 255}},    // 0.15 of the scale: still the bottom colour
      {64, 64, {255, 234, 0, 255}},   // halfway: yellow (in single precision just past the middle)
      {63, 66, {255, 234, 0, 255}},   // the mean in whole levels
      {84, 84, {255, 132, 0, 255}},   // three quarters: orange
      {104, 104, {255, 30, 0, 255}},  // 0.65 and above: orange-red
      {255, 200, {255, 30, 0, 255}},
  };
  for (const Case& c : cases) {
    const Rgba got = spectrum_segment_color(c.left, c.right);
    EXPECT_EQ(got, c.color) << int(c.left) << " " << int(c.right) << ": " << int(got.r) << " " << int(got.g) << " "
                            << int(got.b);
  }
}

// The window's content and its wrapper's input step, in a headless frame, with
// a radio channel the test holds.
class ScopeWindow : public testing::Test {
 protected:
  // w is the last member, so link, app, ui, started and after_draw exist when its lambda first
  // draws; app is a reference into link. The default window is 800×700.
  explicit ScopeWindow(Size window = {800, 700}) : w([this] { draw(); }, window) {}

  // Content runs before input in every frame, and the wheel tests depend on that order. after_draw
  // runs inside the same frame, so the rectangles it reads are the ones just drawn.
  void draw() {
    // Resetting the picture only once keeps the history that tests build with apply_scope_line
    // between frames.
    if (!started) {  // the picture as build_app leaves it
      reset_waterfall_picture(app.waterfall);
      started = true;
    }
    scope_window_content(app, ui);
    scope_window_input(app, ui);
    if (after_draw) after_draw();
  }

  // A point at a fraction of the target's width, at its vertical centre; on a rectangle from x 100
  // to 500, fraction 0.75 gives x 400.
  Point at(const std::string& target, float fraction) const {
    const ImRect r = *w.rect(target);
    return {r.Min.x + fraction * r.GetWidth(), r.GetCenter().y};
  }
  // Sets both the current VFO and vfos[0], because the tests expect the two to stay equal.
  void tune_to(std::uint64_t hz) {
    app.vfo().frequency = hz;
    app.vfos[0].frequency = hz;
  }
  // One frame with a wheel turn and the pointer there.
  void wheel(Point p, float delta) {
    // The delta lasts one frame and is then cleared, so later frames do not keep scrolling.
    ui.keys.wheel_delta = delta;
    w.run(p);
    ui.keys.wheel_delta = 0;
  }

  LinkedApp link;
  App& app = link.app;
  FakeUi ui;
  bool started = false;
  std::function<void()> after_draw;  // in the frame, after the window
  WidgetFrame w;
};

// A click tunes the VFO itself and clamps to the band: 200,000 − 500,000 falls below zero and
// gives 30,000, and hf_top − 100,000 + 400,000 gives hf_top. frequency_at_text instead hands 0 for
// a point left of the band.
TEST_F(ScopeWindow, ClickTunesToTheFrequencyUnderThePointer) {
  struct Case {
    const char* target;
    RadioModel model;
    std::uint64_t centre;
    std::uint32_t span;
    float fraction;
    std::uint64_t expected;
  };
  const std::uint64_t hf_top = max_frequency(RadioModel::Ic7300);
  const std::uint64_t vhf_top = max_frequency(RadioModel::Ic705);
  const std::vector<Case> cases = {
      {"spectrum", RadioModel::Ic7300, 14'074'000, 50'000, 0.75f, 14'086'500},
      {"spectrum", RadioModel::Ic7300, 14'074'000, 100'000, 0.75f, 14'099'000},
      {"spectrum", RadioModel::Ic7300, 14'074'000, 5'000, 0.25f, 14'072'800},
      {"spectrum", RadioModel::Ic7300, 14'074'000, 1'000'000, 0.0f, 13'574'000},
      {"spectrum", RadioModel::Ic7300, 7'100'000, 20'000, 0.9f, 7'108'000},
      {"spectrum", RadioModel::Ic7300, 200'000, 1'000'000, 0.0f, 30'000},  // below zero: the band's bottom
      {"spectrum", RadioModel::Ic7300, hf_top - 100'000, 1'000'000, 0.9f, hf_top},
      {"waterfall", RadioModel::Ic7300, 14'074'000, 50'000, 0.75f, 14'086'500},
      {"waterfall", RadioModel::Ic7300, 14'074'000, 200'000, 0.1f, 13'994'000},
      {"waterfall", RadioModel::Ic7300, 30'000, 1'000'000, 0.25f, 30'000},
      {"waterfall", RadioModel::Ic705, vhf_top - 10'000, 500'000, 0.99f, vhf_top},
  };
  for (const Case& c : cases) {
    app.selected_radio = c.model;
    tune_to(c.centre);
    app.scope_span = c.span;
    // The frame before the click lays out the pictures for the new span and model, so the target's
    // rectangle is current.
    w.run();
    w.click(at(c.target, c.fraction));
    EXPECT_EQ(app.vfo().frequency, c.expected) << c.target << " " << c.centre << " " << c.span << " " << c.fraction;
    EXPECT_EQ(app.vfos[0].frequency, c.expected) << "the active VFO follows";
  }
  EXPECT_THAT(link.sent(), IsEmpty()) << "the frame's throttle sends the frequency, not the window";
}

// The hover fraction is stored for the next frame. A frame with the pointer off both pictures, or
// with no pointer at all, clears it.
TEST_F(ScopeWindow, PointerOverEitherPictureIsKeptForTheNextFrame) {
  app.link.synced = false;
  w.run(at("spectrum", 0.75f));
  EXPECT_TRUE(app.scope_hovered);
  EXPECT_FLOAT_EQ(app.scope_hover_fraction, 0.75f);
  w.run(at("waterfall", 0.2f));
  EXPECT_TRUE(app.scope_hovered);
  // The 0.002 tolerance covers ImGui flooring the pointer to whole pixels.
  EXPECT_NEAR(app.scope_hover_fraction, 0.2f, 0.002f) << "ImGui floors the pointer to whole pixels";
  w.run(Point{2, 2});  // over the window, off both pictures
  EXPECT_FALSE(app.scope_hovered);
  w.run();
  EXPECT_FALSE(app.scope_hovered);
}

// Over a picture, each frame with a wheel turn moves by one step in the wheel's direction,
// whatever the amount. The result stays between 30,000 and hf_top: 500,000 − 1,000,000 gives
// 30,000.
TEST_F(ScopeWindow, WheelOverThePicturesStepsByTheTuningStep) {
  app.link.synced = false;  // the pictures' own wheel works without a link; the window's does not
  struct Case {
    const char* target;
    std::uint64_t frequency;
    std::uint64_t step;
    float delta;
    std::uint64_t expected;
  };
  const std::uint64_t hf_top = max_frequency(RadioModel::Ic7300);
  const std::vector<Case> cases = {
      {"spectrum", 14'074'000, 1000, 1, 14'075'000},
      {"spectrum", 14'074'000, 1000, -1, 14'073'000},
      {"spectrum", 14'074'000, 10, 5, 14'074'010},  // one step a frame, whatever the amount
      {"waterfall", 14'074'000, 100, -0.5f, 14'073'900},
      {"spectrum", 500'000, 1'000'000, -1, 30'000},  // below zero
      {"waterfall", 40'000, 100'000, -1, 30'000},
      {"waterfall", hf_top - 5, 10, 1, hf_top},
      {"spectrum", hf_top, 1'000'000, 1, hf_top},
  };
  for (const Case& c : cases) {
    tune_to(c.frequency);
    app.vfo_step = c.step;
    const Point p = at(c.target, 0.3f);
    w.run(p);
    wheel(p, c.delta);
    EXPECT_EQ(app.vfo().frequency, c.expected) << c.target << " " << c.frequency << " " << c.step << " " << c.delta;
  }
}

// The spectrum first tunes by the click to 14,086,500 and then steps 10 Hz, giving 14,086,510. The
// waterfall first steps to 14,074,010; the click then adds 12,500 to make 14,086,510, which the
// 100 Hz quantum rounds to 14,086,500.
TEST_F(ScopeWindow, ClickAndWheelInOneFrameTakeEachPicturesOrder) {
  app.link.synced = false;
  app.vfo_step = 10;  // finer than the 100 Hz quantum, so the order shows
  struct Case {
    const char* target;
    std::uint64_t expected;
  };
  // The spectrum tunes by the click, then steps; the waterfall steps, then the
  // click rounds the stepped frequency's picture back to the quantum.
  for (const Case& c : {Case{"spectrum", 14'086'510}, Case{"waterfall", 14'086'500}}) {
    tune_to(14'074'000);
    const Point p = at(c.target, 0.75f);
    w.run(p);
    // The second argument holds the button down; the wheel frame that follows, without it, is the
    // release that counts as the click.
    w.run(p, true);
    wheel(p, 1);  // the release: a click in the same frame as the wheel
    EXPECT_EQ(app.vfo().frequency, c.expected) << c.target;
  }
}

// While synced, the window's wheel adds one quantum on top of any picture step and asks for a
// repaint after 150 ms. On the waterfall at a 50,000 span: 14,074,000 + 1000 + 100 = 14,075,100.
// Unsynced, a wheel elsewhere does nothing and a picture applies only its own step.
TEST_F(ScopeWindow, WindowWheelAddsItsOwnStepOnlyWhileSynced) {
  struct Case {
    const char* where;  // a picture, or elsewhere in the window
    std::uint32_t span;
    bool synced;
    std::uint64_t expected;
  };
  const std::vector<Case> cases = {
      {"waterfall", 50'000, true, 14'075'100},  // the tuning step, then 100 Hz
      {"spectrum", 100'000, true, 14'076'000},  // then 1 kHz
      {"elsewhere", 50'000, true, 14'074'100},
      {"elsewhere", 100'000, true, 14'075'000},
      {"elsewhere", 50'000, false, 14'074'000},
      {"waterfall", 50'000, false, 14'075'000},
  };
  for (const Case& c : cases) {
    tune_to(14'074'000);
    app.vfo_step = 1000;
    app.scope_span = c.span;
    app.link.synced = c.synced;
    const Point p = std::string(c.where) == "elsewhere" ? Point{3, 3} : at(c.where, 0.5f);
    ui.keys.pointer = p;
    w.run(p);
    // Repaints asked for by the setup frame are cleared, so only the wheel frame's requests are
    // checked.
    ui.record().repaints_after.clear();
    wheel(p, 1);
    EXPECT_EQ(app.vfo().frequency, c.expected) << c.where << " " << c.span << " " << c.synced;
    if (c.synced)
      EXPECT_THAT(ui.record().repaints_after, ElementsAre(std::chrono::milliseconds(150)));
    else
      EXPECT_THAT(ui.record().repaints_after, IsEmpty());
  }
}

// Left moves the step up the list and Right moves it down, stopping at 1,000,000 and at 1; a step
// not in the list, such as 5000, stays. Keys pressed together in one frame act once, each from the
// old step. The step change comes before tuning, so Left then Up from a step of 100 tunes by 1000.
TEST_F(ScopeWindow, ArrowKeysChangeTheStepAndTuneWhileFocused) {
  struct Case {
    std::vector<Key> keys;
    std::uint64_t step, frequency;
    std::uint64_t expected_step, expected_frequency;
  };
  const std::vector<Case> cases = {
      {{Key::ArrowLeft}, 1000, 14'074'000, 10'000, 14'074'000},
      {{Key::ArrowLeft}, 1'000'000, 14'074'000, 1'000'000, 14'074'000},
      {{Key::ArrowRight}, 1, 14'074'000, 1, 14'074'000},
      {{Key::ArrowLeft, Key::ArrowRight}, 1000, 14'074'000, 100, 14'074'000},  // right from the old step
      {{Key::ArrowLeft, Key::ArrowLeft}, 10, 14'074'000, 100, 14'074'000},    // twice in a frame acts once
      {{Key::ArrowLeft}, 5000, 14'074'000, 5000, 14'074'000},                 // a step outside the list stays
      {{Key::ArrowUp}, 5000, 14'074'000, 5000, 14'079'000},
      {{Key::ArrowDown}, 1'000'000, 500'000, 1'000'000, 30'000},
      {{Key::ArrowLeft, Key::ArrowUp}, 100, 14'074'000, 1000, 14'075'000},
  };
  ui.window_info.focused = true;
  for (const Case& c : cases) {
    tune_to(c.frequency);
    app.vfo_step = c.step;
    for (Key k : c.keys) ui.keys.key_events.push_back({k, true, false});
    w.run();
    ui.keys.key_events.clear();
    EXPECT_EQ(app.vfo_step, c.expected_step) << c.step;
    EXPECT_EQ(app.vfo().frequency, c.expected_frequency) << c.step;
  }

  // Not while a text field holds the keyboard, not unfocused, not unsynced.
  for (int i = 0; i < 3; ++i) {
    // Case 0 gives the keyboard to a text field, case 1 unfocuses the window, and case 2 drops
    // sync; each alone must keep the step at 1000.
    app.vfo_step = 1000;
    ui.keys.widget_has_keyboard_focus = i == 0;
    ui.window_info.focused = i != 1;
    app.link.synced = i != 2;
    ui.keys.key_events = {{Key::ArrowLeft, true, false}};
    w.run();
    ui.keys.key_events.clear();
    EXPECT_EQ(app.vfo_step, 1000u) << i;
  }
}

// The switch stamps a local change each time. It sends while connected, even before sync, and
// sends nothing while disconnected. Each check of link.sent() lists only what followed the
// previous check.
TEST_F(ScopeWindow, StreamSwitchStampsAndSendsOnlyWhileConnected) {
  w.click("ACTIVER LE FLUX");
  EXPECT_TRUE(app.scope_enabled);
  EXPECT_NE(app.link.last_local_change, Instant{});
  EXPECT_THAT(link.sent(), ElementsAre("SetScopeEnabled 1"));
  w.click("DÉSACTIVER LE FLUX");
  EXPECT_FALSE(app.scope_enabled);
  EXPECT_THAT(link.sent(), ElementsAre("SetScopeEnabled 0"));

  app.link.synced = false;  // connected, not heard yet: the scope settings go out anyway
  w.click("ACTIVER LE FLUX");
  EXPECT_THAT(link.sent(), ElementsAre("SetScopeEnabled 1"));

  app.link.connected = false;
  app.link.last_local_change = {};
  w.click("DÉSACTIVER LE FLUX");
  EXPECT_FALSE(app.scope_enabled) << "the field changes; the first contact sends it";
  EXPECT_NE(app.link.last_local_change, Instant{});
  EXPECT_THAT(link.sent(), IsEmpty());
}

// "±50 kHz" is half the span, so choosing it sets 100,000 and sends that. Picking the current span
// again sends nothing, and while disconnected the span changes without being sent.
TEST_F(ScopeWindow, SpanChoiceStampsAndSendsTheNewSpan) {
  w.click("span box");
  w.click("±50 kHz");
  EXPECT_EQ(app.scope_span, 100'000u);
  EXPECT_NE(app.link.last_local_change, Instant{});
  EXPECT_THAT(link.sent(), ElementsAre("SetScopeSpan 100000"));

  w.click("span box");
  w.click("±50 kHz");  // the same span again: nothing to send
  EXPECT_THAT(link.sent(), IsEmpty());

  app.link.connected = false;
  w.click("span box");
  w.click("±2.5 kHz");
  EXPECT_EQ(app.scope_span, 5'000u);
  EXPECT_THAT(link.sent(), IsEmpty());
}

// A palette change recolours the whole history in one upload: row 0 matches the line under Magma
// and row 1, which has no history, stays black. Picking the same palette again still rebuilds the
// picture.
TEST_F(ScopeWindow, PaletteAndSlidersRecolourTheWholeWaterfall) {
  const Bytes line = sweep(475);
  apply_scope_line(app.waterfall, line);
  w.click("settings section");
  ASSERT_TRUE(w.rect("palette box")) << "the section opens";
  w.run();
  ui.record().uploads.clear();

  w.click("palette box");
  w.click("Magma (Feu)");
  w.run();
  EXPECT_EQ(app.waterfall.scope_waterfall_palette, 3);
  ASSERT_EQ(ui.record().uploads.size(), 1u);
  EXPECT_EQ(row_of(ui.record().uploads[0], 0), colour_bytes(app.waterfall, line));
  EXPECT_TRUE(all_black(row_of(ui.record().uploads[0], 1))) << "rows the history does not have stay black";

  ui.record().uploads.clear();
  w.click("palette box");
  w.click("Magma (Feu)");  // the palette already chosen rebuilds too
  w.run();
  EXPECT_EQ(ui.record().uploads.size(), 1u);

  ui.record().uploads.clear();
  const ImRect threshold = *w.rect("Seuil de Bruit :");
  // A click at the sliders' far ends sets the noise threshold to 0 and the contrast to 5; the next
  // frame uploads row 0 coloured with the new values.
  w.click(Point{threshold.Min.x + 1, threshold.GetCenter().y});
  EXPECT_FLOAT_EQ(app.waterfall.scope_waterfall_offset, 0.0f);
  const ImRect contrast = *w.rect("Contraste :");
  w.click(Point{contrast.Max.x - 1, contrast.GetCenter().y});
  EXPECT_FLOAT_EQ(app.waterfall.scope_waterfall_gain, 5.0f);
  w.run();
  ASSERT_FALSE(ui.record().uploads.empty());
  EXPECT_EQ(row_of(ui.record().uploads.back(), 0), colour_bytes(app.waterfall, line));
  EXPECT_THAT(link.sent(), IsEmpty()) << "the picture's settings stay in the program";
}

TEST_F(ScopeWindow, TextureUploadsOncePerDirtyFrameAndNeverWhenClean) {
  // The construction's first frame made the texture from the black picture.
  ASSERT_EQ(ui.record().uploads.size(), 1u);
  EXPECT_TRUE(ui.record().uploads[0].created);
  EXPECT_EQ(ui.record().uploads[0].width, 475);
  EXPECT_EQ(ui.record().uploads[0].height, 100);
  EXPECT_TRUE(all_black(ui.record().uploads[0].rgba));
  ASSERT_TRUE(app.waterfall_texture);
  const TextureId texture = app.waterfall_texture->id;
  EXPECT_FALSE(app.waterfall.waterfall_dirty);

  for (int i = 0; i < 3; ++i) w.run();
  EXPECT_EQ(ui.record().uploads.size(), 1u) << "clean frames upload nothing";

  // Three lines between two frames: one upload of the latest picture.
  for (std::uint8_t first : {10, 20, 30}) apply_scope_line(app.waterfall, sweep(475, first));
  w.run();
  // The second frame adds no upload, because the first one cleared the dirty flag.
  w.run();
  ASSERT_EQ(ui.record().uploads.size(), 2u);
  EXPECT_FALSE(ui.record().uploads[1].created);
  EXPECT_EQ(ui.record().uploads[1].texture, texture);
  EXPECT_EQ(row_of(ui.record().uploads[1], 0), colour_bytes(app.waterfall, sweep(475, 30)));
  EXPECT_EQ(row_of(ui.record().uploads[1], 2), colour_bytes(app.waterfall, sweep(475, 10)));
  EXPECT_TRUE(all_black(row_of(ui.record().uploads[1], 3)));

  // A line of another width: the same texture, replaced at the new size with
  // no row of the old width left.
  apply_scope_line(app.waterfall, sweep(689));
  w.run();
  ASSERT_EQ(ui.record().uploads.size(), 3u);
  EXPECT_FALSE(ui.record().uploads[2].created);
  EXPECT_EQ(ui.record().uploads[2].texture, texture);
  EXPECT_EQ(ui.record().uploads[2].width, 689);
  EXPECT_EQ(ui.record().uploads[2].height, 100);
  EXPECT_EQ(row_of(ui.record().uploads[2], 0), colour_bytes(app.waterfall, sweep(689)));
  for (int r = 1; r < 100; ++r) ASSERT_TRUE(all_black(row_of(ui.record().uploads[2], r))) << r;
  EXPECT_THAT(ui.record().freed, IsEmpty());

  // A picture that does not match its sides is not handed on.
  app.waterfall.waterfall_image.resize(10);
  app.waterfall.waterfall_dirty = true;
  w.run();
  EXPECT_EQ(ui.record().uploads.size(), 3u);
  EXPECT_FALSE(app.waterfall.waterfall_dirty);
  EXPECT_TRUE(w.rect("waterfall")) << "the last good picture stays on screen";
}

// Every vertex drawn at the spectrum's height lies within its width.
void expect_spectrum_within(const HeadlessImGui& imgui, const ImRect& r, const std::string& what) {
  const ImDrawData* data = imgui.draw_data();
  ASSERT_NE(data, nullptr);
  std::size_t inside = 0;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      // Vertices within a pixel of the top or bottom edge are skipped; only those between must
      // stay within 1.5 px of the sides.
      if (v.pos.y <= r.Min.y + 1 || v.pos.y >= r.Max.y - 1) continue;
      ++inside;
      ASSERT_GE(v.pos.x, r.Min.x - 1.5f) << what;
      ASSERT_LE(v.pos.x, r.Max.x + 1.5f) << what;
    }
  }
  // More than 1000 vertices inside shows that the line and its fill were drawn at all.
  EXPECT_GT(inside, 1000u) << what << ": the line and its fill were drawn";
}

class NarrowScopeWindow : public ScopeWindow {
 protected:
  // At 300 px wide, both line widths hold more samples than the spectrum has pixels.
  NarrowScopeWindow() : ScopeWindow({300, 500}) {}
};

TEST_F(NarrowScopeWindow, LinesOfEitherWidthStayInsideTheSpectrum) {
  // The width changes and then returns, and four identical lines per width fill the history before
  // the frames.
  for (std::size_t n : {475u, 689u, 475u}) {
    Bytes line(n);
    const std::uint8_t levels[] = {0, 80, 255};  // the bottom, the middle, above the scale's top
    for (std::size_t i = 0; i < n; ++i) line[i] = levels[i % 3];
    for (int i = 0; i < 4; ++i) apply_scope_line(app.waterfall, line);
    w.run();
    w.run();
    const ImRect r = *w.rect("spectrum");
    EXPECT_LE(r.Max.x, 300.0f);
    expect_spectrum_within(w.imgui(), r, std::to_string(n));
    ASSERT_FALSE(ui.record().uploads.empty());
    EXPECT_EQ(ui.record().uploads.back().width, static_cast<int>(n));
  }
}

// The vertices of one colour in the last frame, inside a rectangle.
std::vector<ImDrawVert> vertices_of(const HeadlessImGui& imgui, ImU32 color, const ImRect& within) {
  std::vector<ImDrawVert> out;
  const ImDrawData* data = imgui.draw_data();
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
      if (v.col == color && within.Contains(v.pos)) out.push_back(v);
  return out;
}

// The spectrum's cursor line and frequency label, drawn in every frame: at the
// pointer while it is over the spectrum, at the centre frequency once it is
// not (after it left, too), also with no line to draw.
TEST_F(ScopeWindow, EmptySpectrumStillDrawsTheLabelAndCursor) {
  app.waterfall.spectrum_line.clear();
  app.scope_span = 50'000;
  tune_to(14'074'000);
  const ImU32 label_color = rgb(255, 235, 59);
  const ImU32 cursor_color = faded(rgb(255, 235, 59), 140);
  std::vector<ImDrawVert> expected_label;
  // The label as the spectrum should draw it for the pointer as last stored.
  after_draw = [&] {
    const ImRect r = *w.rect("spectrum");
    const float f = app.scope_hovered ? app.scope_hover_fraction : 0.5f;
    const float xf = r.Min.x + f * r.GetWidth();
    const std::string text = frequency_at_text(app.vfo().frequency, app.scope_span, f) + " MHz";
    // At 0.9, on the right of the spectrum, the label goes left of the cursor so it stays inside.
    const float x = f <= 0.75f ? xf + 6 : xf - 6 - text_extent(FontFace::Monospace, 10, text).x;
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushClipRectFullScreen();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    ui::draw_text(&list, font(FontFace::Monospace, 10), 10, ImVec2(x, r.Min.y + 6), label_color, text);
    expected_label.assign(list.VtxBuffer.begin(), list.VtxBuffer.end());
  };
  auto expect_marks_at = [&](float f, const char* text, const char* when) {
    const ImRect r = *w.rect("spectrum");
    const std::vector<ImDrawVert> label = vertices_of(w.imgui(), label_color, r);
    ASSERT_EQ(label.size(), expected_label.size()) << when << ": the label " << text;
    // Four vertices per glyph and none for the blank: "14.0740 MHz" has 11 characters, giving 40
    // vertices.
    ASSERT_EQ(label.size(), 4u * std::strlen(text) - 4) << when << ": a picture per glyph, none for the blank";
    for (std::size_t i = 0; i < label.size(); ++i) {
      EXPECT_NEAR(label[i].pos.x, expected_label[i].pos.x, 0.01f) << when;
      EXPECT_NEAR(label[i].pos.y, expected_label[i].pos.y, 0.01f) << when;
      EXPECT_EQ(label[i].uv.x, expected_label[i].uv.x) << when << ": another text than " << text;
      EXPECT_EQ(label[i].uv.y, expected_label[i].uv.y) << when << ": another text than " << text;
    }
    const std::vector<ImDrawVert> cursor = vertices_of(w.imgui(), cursor_color, r);
    ASSERT_FALSE(cursor.empty()) << when << ": no cursor line";
    const float x = r.Min.x + f * r.GetWidth();
    float mean = 0;
    for (const ImDrawVert& v : cursor) {
      EXPECT_NEAR(v.pos.x, x, 2.5f) << when << ": the line and its smoothed edges";
      mean += v.pos.x / static_cast<float>(cursor.size());
    }
    // The mean within 0.6 px keeps the line centred, while single vertices may lie up to 2.5 px
    // off because of smoothed edges.
    EXPECT_NEAR(mean, x, 0.6f) << when;
  };

  w.run();
  w.run();
  expect_marks_at(0.5f, "14.0740 MHz", "never hovered");

  w.run(at("spectrum", 0.9f));
  w.run(at("spectrum", 0.9f));
  ASSERT_TRUE(app.scope_hovered);
  // At 0.9 the label reads 14,074,000 + 0.4 × 50,000 = 14,094,000, shown as "14.0940".
  expect_marks_at(app.scope_hover_fraction, "14.0940 MHz", "hovered");

  w.run();  // the pointer leaves: this frame still draws where it was
  w.run();
  EXPECT_FALSE(app.scope_hovered);
  expect_marks_at(0.5f, "14.0740 MHz", "after the pointer left");

  // A click at the centre keeps 14,074,000, which is already on the 100 Hz quantum.
  w.click(at("spectrum", 0.5f));
  EXPECT_EQ(app.vfo().frequency, 14'074'000u);
}

}  // namespace
