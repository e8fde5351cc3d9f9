/*
 * Drives the shared widgets through headless ImGui frames and checks what they report. It covers
 * the meter scales' texts and lit segments, frequency digit grouping, premultiplied and faded
 * colours, and which theme the widgets read from the style. It also covers pointer handling by the
 * push button, frequency digits, level slider and tuning knob. WidgetFrame redraws the widget on
 * each run with one pointer position and button state, so a hover, a press and a release each take
 * a run of their own, in that order. The caption test then scans every vertex drawn to see which
 * colour the caption glyphs took under each theme.
 */
#include "gui/widgets/widgets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui/widgets/theme.hpp"
#include "support/temp_dir.hpp"
#include "support/widget_frame.hpp"

namespace {

// One expected text per meter scale and raw reading; meter is only the label printed when a case
// fails.
struct MeterCase {
  const char* meter;
  const MeterScale* scale;
  std::uint8_t reading;
  const char* text;
};

TEST(MeterScales, ValueTexts) {
  // Readings past a scale's top read as the top: PO gives 100W at both 213 and 255, and ALC gives
  // 100% at both 120 and 200. S shows its dB over S9 from 120 upward.
  const std::vector<MeterCase> cases = {
      {"PO", &meter_scales.po, 0, "0W"},        {"PO", &meter_scales.po, 100, "47W"},
      {"PO", &meter_scales.po, 213, "100W"},    {"PO", &meter_scales.po, 255, "100W"},
      {"S", &meter_scales.s, 0, "S0"},          {"S", &meter_scales.s, 12, "S0"},
      {"S", &meter_scales.s, 13, "S1"},         {"S", &meter_scales.s, 119, "S9"},
      {"S", &meter_scales.s, 120, "S9 +0dB"},   {"S", &meter_scales.s, 121, "S9 +0dB"},
      {"S", &meter_scales.s, 255, "S9 +67dB"},  {"SWR", &meter_scales.swr, 0, "1.0"},
      {"SWR", &meter_scales.swr, 30, "1.5"},    {"SWR", &meter_scales.swr, 60, "2.0"},
      {"SWR", &meter_scales.swr, 120, "3.0"},   {"SWR", &meter_scales.swr, 121, ">3.0"},
      {"ALC", &meter_scales.alc, 0, "0%"},      {"ALC", &meter_scales.alc, 60, "50%"},
      {"ALC", &meter_scales.alc, 120, "100%"},  {"ALC", &meter_scales.alc, 200, "100%"},
      {"COMP", &meter_scales.comp, 0, "0dB"},   {"COMP", &meter_scales.comp, 100, "12dB"},
      {"COMP", &meter_scales.comp, 210, "25dB"}, {"COMP", &meter_scales.comp, 255, "25dB"},
  };
  for (const MeterCase& c : cases)
    EXPECT_EQ(c.scale->value_text(c.reading), c.text) << c.meter << " " << int(c.reading);
}

TEST(MeterScales, FullScalesAndLitSegments) {
  EXPECT_EQ(meter_scales.po.full_scale, 213);
  EXPECT_EQ(meter_scales.s.full_scale, 241);
  EXPECT_EQ(meter_scales.swr.full_scale, 120);
  EXPECT_EQ(meter_scales.alc.full_scale, 120);
  EXPECT_EQ(meter_scales.comp.full_scale, 210);

  // A bar of 24 segments: the count rounds reading × 24 / full scale, and anything past the full
  // scale stays at 24.
  EXPECT_EQ(lit_segments(0, 241), 0);
  EXPECT_EQ(lit_segments(5, 241), 0);   // 0.498 segment
  EXPECT_EQ(lit_segments(6, 241), 1);   // 0.598 segment
  // 120 × 24 / 241 is about 11.95, which rounds to 12.
  EXPECT_EQ(lit_segments(120, 241), 12);
  EXPECT_EQ(lit_segments(241, 241), 24);
  EXPECT_EQ(lit_segments(255, 241), 24) << "above the full scale lights the whole bar";
  EXPECT_EQ(lit_segments(121, 120), 24);
}

// Digits go in groups of three from the right. Below 100 MHz the text is padded to eight digits,
// so 30 kHz reads 00.030.000. Nine- and ten-digit values show as they are.
TEST(FrequencyDigits, GroupsOfThreeByMagnitude) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {30'000, "00.030.000"},         {7'074'000, "07.074.000"},       {14'074'000, "14.074.000"},
      {99'999'999, "99.999.999"},     {100'000'000, "100.000.000"},    {145'500'000, "145.500.000"},
      {999'999'999, "999.999.999"},   {1'000'000'000, "1.000.000.000"}, {1'296'000'000, "1.296.000.000"},
  };
  for (const auto& [hz, text] : cases) EXPECT_EQ(format_frequency_digits(hz), text) << hz;

  const FrequencyDigits groups = frequency_digit_groups(1'296'000'000);
  EXPECT_EQ(groups.digits, "1296000000");
  // Each dot is the index of the digit it stands before: in 1296000000, before the 2, the first 0
  // and the fourth 0.
  EXPECT_THAT(groups.dots, testing::ElementsAre(1, 4, 7));
}

TEST(Colours, PremultipliedAlphaForStraightBlending) {
  // 20 and 10 over alpha 40 scale by 255/40 to 127.5 and 63.75, which round to 128 and 64.
  EXPECT_EQ(premultiplied(20, 10, 0, 40), IM_COL32(128, 64, 0, 40)) << "within its alpha: exact";
  // A channel above the alpha raises the alpha to that channel (99), and the others scale by
  // 255/99: 47 becomes 121.
  EXPECT_EQ(premultiplied(0, 99, 47, 40), IM_COL32(0, 255, 121, 99)) << "a glow keeps the light it adds";
  EXPECT_EQ(premultiplied(0, 230, 118, 255), rgb(0, 230, 118));
  EXPECT_EQ(premultiplied(0, 0, 0, 0), IM_COL32(0, 0, 0, 0));
  EXPECT_EQ(faded(rgb(0, 230, 118), 255), rgb(0, 230, 118));
  // Faded in linear light: 230 at 35/255 is about 93 in sRGB, brighter than its alpha.
  const ImU32 halo = faded(rgb(0, 230, 118), 35);
  EXPECT_NEAR(static_cast<int>((halo >> IM_COL32_A_SHIFT) & 0xFF), 93, 1);
  // The green stays at 255; the fade is carried by the alpha alone.
  EXPECT_EQ((halo >> IM_COL32_G_SHIFT) & 0xFF, 255u);
}

TEST(WidgetTheme, FollowsWhatApplyThemeWrote) {
  HeadlessImGui imgui;
  imgui.frame([] {
    // Before any apply_theme, the style matches no theme's table and widget_theme answers Dark.
    EXPECT_EQ(widget_theme(), Theme::Dark) << "a style no theme wrote";
    for (Theme t : {Theme::Dark, Theme::MediumDark, Theme::Colorful, Theme::Light}) {
      apply_theme(t, ImGui::GetStyle());
      EXPECT_EQ(widget_theme(), t);
    }
  });
}

TEST(PushButton, ClickedOnReleaseOverIt) {
  int clicks = 0;
  // push_button returns true on the frame of a click; adding it up counts the clicks across
  // frames.
  WidgetFrame w([&] { clicks += push_button("A / B", false, 100, 22); });
  ASSERT_TRUE(w.rect("A / B"));
  EXPECT_FLOAT_EQ(w.rect("A / B")->GetWidth(), 100);
  EXPECT_FLOAT_EQ(w.rect("A / B")->GetHeight(), 22);

  const Point p = w.at("A / B");
  // A hover frame alone must already switch the cursor to the hand.
  w.run(p, false);
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
  w.run(p, true);
  EXPECT_EQ(clicks, 0) << "not on the press";
  w.run(p, false);
  EXPECT_EQ(clicks, 1);

  w.run(p, true);
  // Pressed on the button, then dragged 300 px away while held, so the release lands off it.
  w.run(Point{p.x + 300, p.y}, true);
  w.run(Point{p.x + 300, p.y}, false);
  EXPECT_EQ(clicks, 1) << "released elsewhere";
}

TEST(FrequencyDigitsWidget, ClickSetsTheStepToThePlaceValue) {
  // Eight digits for 14 074 000, so digit i sets the step to 10^(7 − i): digit 0 gives 10 000 000,
  // digit 3 gives 10 000, digit 7 gives 1.
  const FrequencyDigits groups = frequency_digit_groups(14'074'000);
  std::uint64_t step = 10;
  WidgetFrame w([&] { frequency_digits(groups.digits, groups.dots, 6, false, step); });

  w.click("digit 0");
  EXPECT_EQ(step, 10'000'000u) << "leftmost of eight";
  w.click("digit 7");
  EXPECT_EQ(step, 1u);
  w.click("digit 3");
  EXPECT_EQ(step, 10'000u);

  ASSERT_TRUE(w.rect("digit 1") && w.rect("digit 2"));
  EXPECT_GT(w.rect("digit 2")->Min.x - w.rect("digit 1")->Max.x, 5) << "a dot stands between them";
  EXPECT_NEAR(w.rect("digit 1")->Min.x - w.rect("digit 0")->Max.x, 1, 0.01) << "1 px between items";
}

TEST(FrequencyDigitsWidget, TenDigitsReachTheGigahertz) {
  const FrequencyDigits groups = frequency_digit_groups(1'296'000'000);
  std::uint64_t step = 10;
  WidgetFrame w([&] { frequency_digits(groups.digits, groups.dots, std::nullopt, false, step); });
  w.click("digit 0");
  // Ten digits, so the leftmost is 10^9.
  EXPECT_EQ(step, 1'000'000'000u);
}

class LevelSliderTest : public testing::Test {
 protected:
  std::uint8_t level = 128;
  // level_slider returns true only on a frame where the level changed, and each such frame appends
  // the new level.
  std::vector<int> changes;  // the level after each reported change
  WidgetFrame w{[this] {
    if (level_slider("Squelch", level, rgb(13, 71, 161))) changes.push_back(level);
  }};
  ImRect track() const { return *w.rect("Squelch"); }
};

TEST_F(LevelSliderTest, EdgesGiveTheEndsAndTheSameClickChangesNothing) {
  EXPECT_FLOAT_EQ(track().GetHeight(), 14);
  // The left edge gives 0. The right-edge click sits 0.01 px inside, so it still falls within the
  // rect, and gives 255.
  w.click(Point{track().Min.x, track().GetCenter().y});
  EXPECT_EQ(level, 0);
  w.click(Point{track().Max.x - 0.01f, track().GetCenter().y});
  EXPECT_EQ(level, 255);
  EXPECT_THAT(changes, testing::ElementsAre(0, 255));

  w.click(Point{track().Max.x - 0.01f, track().GetCenter().y});
  EXPECT_THAT(changes, testing::ElementsAre(0, 255)) << "the same value again is no change";

  w.click(w.at("Squelch", 0.5f));
  EXPECT_EQ(level, 128) << "round(0.5 x 255)";
}

TEST_F(LevelSliderTest, DragReportsEachFrameThatChangesAndClampsBeyondTheEnds) {
  const float y = track().GetCenter().y;
  const float x0 = track().Min.x;
  const float width = track().GetWidth();
  // The first run only hovers. The press at the middle gives 128, the level already held, so
  // nothing is reported.
  w.run(Point{x0 + width / 2, y}, false);
  w.run(Point{x0 + width / 2, y}, true);
  w.run(Point{x0 + width / 2, y}, true);  // held still: nothing new
  // Dragging past either end clamps, here to 0.
  w.run(Point{x0 - 50, y}, true);         // left of the track
  // 50 px right and 40 px below the track: the held drag still follows the pointer and clamps to
  // 255.
  w.run(Point{x0 + width + 50, y + 40}, true);
  w.run(Point{x0 + width + 50, y + 40}, false);
  EXPECT_THAT(changes, testing::ElementsAre(0, 255));
  changes.clear();

  // A quarter of the way along gives round(0.25 × 255) = 64. Moving to the middle then gives 128.
  w.run(Point{x0 + width / 4, y}, true);  // a fresh press
  w.run(Point{x0 + width / 2, y}, true);
  w.run(Point{x0 + width / 2, y}, false);
  EXPECT_THAT(changes, testing::ElementsAre(64, 128));
}

class TuningKnobTest : public testing::Test {
 protected:
  TempDir dir;  // tuning refreshes the EiBi lists from the working directory's database
  App app;
  // Each frame draws the knob straight against the App, so frequency, step, accumulator and angle
  // all live in app between runs.
  WidgetFrame w{[this] { tuning_knob(app); }};
  Point start;

  void SetUp() override {
    app.vfo().frequency = 14'074'000;
    app.vfo_step = 10;
    start = w.at("tuning knob");
    // A hover frame on the knob before the press, so the press lands where the last frame saw the
    // pointer. The separate TuningKnob test shows that a press without one turns nothing.
    w.run(start);
    w.run(start, true);
  }
  // Holding the button, to an offset from where the drag began.
  void drag_to(float dx, float dy) { w.run(Point{start.x + dx, start.y + dy}, true); }
};

TEST_F(TuningKnobTest, FivePixelsMakeAStepAndTheRestCarriesOver) {
  ASSERT_TRUE(w.rect("tuning knob"));
  EXPECT_FLOAT_EQ(w.rect("tuning knob")->GetWidth(), 120);
  EXPECT_FLOAT_EQ(w.rect("tuning knob")->GetHeight(), 100);

  // Each 5 px of drag tunes one vfo_step (10 Hz here). The remainder stays in
  // knob_drag_accumulator for the next frame.
  drag_to(4, 0);
  EXPECT_EQ(app.vfo().frequency, 14'074'000u);
  EXPECT_FLOAT_EQ(app.knob_drag_accumulator, 4);
  // 4 + 1 px makes 5: one step of 10 Hz, with nothing left over.
  drag_to(5, 0);
  EXPECT_EQ(app.vfo().frequency, 14'074'010u);
  EXPECT_FLOAT_EQ(app.knob_drag_accumulator, 0);
  // 12 px gives two steps (+20 Hz) with 2 px carried over.
  drag_to(17, 0);  // 12 px in one frame
  EXPECT_EQ(app.vfo().frequency, 14'074'030u);
  EXPECT_FLOAT_EQ(app.knob_drag_accumulator, 2);
  // The angle follows the whole offset from the press at 0.05 per pixel, 17 px in all.
  EXPECT_FLOAT_EQ(app.knob_angle, 0.05f * 17);
  EXPECT_EQ(app.vfos[0].frequency, 14'074'030u);
}

TEST(TuningKnob, APressAfterThePointerJumpedTurnsNothing) {
  TempDir dir;
  App app;
  // The App's starting frequency of 14 074 000 and its starting step of 10 are the ones the
  // expectations rely on.
  WidgetFrame w([&] { tuning_knob(app); });
  const Point c = w.at("tuning knob");
  w.run(Point{c.x - 40, c.y + 40});
  w.run(c, true);  // pressed where the last frame had not seen the pointer
  EXPECT_EQ(app.vfo().frequency, 14'074'000u);
  EXPECT_FLOAT_EQ(app.knob_angle, 0);
  // Once held, a 5 px move from the pressed point makes the first step.
  w.run(Point{c.x + 5, c.y}, true);
  EXPECT_EQ(app.vfo().frequency, 14'074'010u);
}

TEST_F(TuningKnobTest, UpTunesUpDownTunesDownAndTheBottomHolds) {
  // Upward drags tune up: 10 px up gives two steps, +20 Hz.
  drag_to(0, -10);
  EXPECT_EQ(app.vfo().frequency, 14'074'020u);
  // From y −10 to +5 is 15 px down, three steps: 14 074 020 − 30 = 14 073 990.
  drag_to(0, 5);  // 15 px down
  EXPECT_EQ(app.vfo().frequency, 14'073'990u);
  EXPECT_FLOAT_EQ(app.knob_drag_accumulator, 0);

  app.vfo().frequency = 40'000;
  app.vfo_step = 10'000;
  // 15 px down would be three 10 kHz steps below 40 kHz. The frequency stops at 30 kHz instead of
  // going past it.
  drag_to(0, 20);
  EXPECT_EQ(app.vfo().frequency, 30'000u) << "clamped at 30 kHz";

  // Without the button held, a move turns nothing.
  w.run(Point{start.x + 100, start.y}, false);  // released: a move no longer turns it
  w.run(Point{start.x + 200, start.y}, false);
  EXPECT_EQ(app.vfo().frequency, 30'000u);
}

// The fixed light-grey captions cannot be read on the light theme's white
// panels: there they take the theme's text colour, elsewhere they keep theirs.
TEST(Captions, LightGreyExceptUnderTheLightTheme) {
  const ImU32 grey = rgb(220, 220, 220);
  const ImU32 light_text = theme_color(theme_colors.inactive_fg_stroke, Theme::Light);
  struct Case {
    Theme theme;
    ImU32 caption;
  };
  // Dark, MediumDark and Colorful keep the fixed grey; Light takes its inactive foreground stroke.
  for (const Case c : {Case{Theme::Dark, grey}, Case{Theme::MediumDark, grey}, Case{Theme::Colorful, grey},
                       Case{Theme::Light, light_text}}) {
    SCOPED_TRACE(static_cast<int>(c.theme));
    std::uint8_t level = 128;
    WidgetFrame w([&] {
      // Applied inside the frame so that caption_color and the widgets read this case's theme from
      // the live style.
      apply_theme(c.theme, ImGui::GetStyle());
      EXPECT_EQ(caption_color(), c.caption);
      led_bar_meter("Contrôle ALC", 60, meter_scales.alc, rgb(41, 182, 246));
      level_slider("AF Gain", level, rgb(0, 230, 118));
    });
    // The glyphs of both captions in the caption colour, and no light grey left under the light theme.
    std::size_t in_caption = 0, in_grey = 0;
    // The draw data of the last frame run, holding the vertices of both widgets.
    const ImDrawData& data = *w.imgui().draw_data();
    for (int i = 0; i < data.CmdListsCount; ++i)
      for (const ImDrawVert& v : data.CmdLists[i]->VtxBuffer) {
        in_caption += v.col == c.caption;
        in_grey += v.col == grey;
      }
    EXPECT_GE(in_caption, 4u * 17) << "four vertices for each of the 17 letters of ContrôleALC and AFGain";
    // Under the dark themes the caption colour is the grey itself, so the two counts match. Under
    // Light, no vertex may be grey.
    EXPECT_EQ(in_grey, c.caption == grey ? in_caption : 0u);
  }
}

}  // namespace
