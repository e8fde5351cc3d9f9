/*
 * Checks the toolkit's fonts through a headless ImGui: emoji bitmaps drawn at the text height, a
 * default proportional font that holds accented text and coloured emoji glyphs, and emoji pixels
 * placed in the font atlas. A font for another face or size, or an emoji shown for the first time,
 * is built between frames. Until then a request in the same frame gets a font that is already
 * built, or finds the glyph missing. The last two tests click a button through the pointer and lay
 * a top panel and a central panel into a 900×45 viewport.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/toolkit/emoji_bitmaps.hpp"
#include "platform/toolkit/emoji_text.hpp"
#include "platform/toolkit/font_files.hpp"
#include "platform/toolkit/fonts.hpp"
#include "platform/toolkit/headless.hpp"
#include "platform/toolkit/labels.hpp"
#include "platform/toolkit/panels.hpp"

namespace {

TEST(EmojiBitmaps, AreColourPicturesOfTheTextHeight) {
  // The product's own, and a few of those an operator may type.
  std::vector<std::size_t> emoji;
  for (std::size_t i = 0; i < product_emoji_count(); ++i) emoji.push_back(i);
  // emoji_of maps a typed character to an emoji index; value() throws if one of these five is not
  // mapped, which fails the test before any bitmap is drawn.
  for (char32_t c : {U'🚀', U'😀', U'❤', U'✅', U'🇫'}) emoji.push_back(emoji_of(c).value());
  std::size_t in_colour = 0;
  for (std::size_t i : emoji) {
    const EmojiBitmap& b = emoji_bitmap(i, 14);
    ASSERT_EQ(b.height, 14) << "emoji " << i << " missing from " << emoji_font_file();
    // A width from 12 to 17 for a height of 14 lets pictures be slightly narrower or wider than
    // square.
    EXPECT_GE(b.width, 12);
    EXPECT_LE(b.width, 17);
    bool coloured = false, opaque = false;
    // rgba holds four bytes per pixel, R, G, B then alpha. A pixel counts as coloured when its
    // three colour bytes are not all equal, and as opaque when its alpha is above 200.
    for (std::size_t p = 0; p < b.rgba.size(); p += 4) {
      coloured |= b.rgba[p] != b.rgba[p + 1] || b.rgba[p + 1] != b.rgba[p + 2];
      opaque |= b.rgba[p + 3] > 200;
    }
    EXPECT_TRUE(opaque) << "emoji " << i;
    in_colour += coloured;
  }
  // emoji.size() is at least 5 from the typed list, so the unsigned subtraction cannot wrap. With
  // 30 emoji, for example, at least 27 must have a coloured pixel.
  EXPECT_GE(in_colour, emoji.size() - 3) << "only a few are grey by design (the plug)";
  // The second call must return the very object of the first, so the bitmap is kept rather than
  // drawn again.
  EXPECT_EQ(&emoji_bitmap(0, 14), &emoji_bitmap(0, 14)) << "kept, not rendered again";
}

// gtest builds the fixture anew for each test, so each test gets its own HeadlessImGui.
class HeadlessFonts : public testing::Test {
 protected:
  HeadlessImGui imgui;
};

TEST_F(HeadlessFonts, DefaultFontHoldsTheFrenchTextAndTheEmojiInColour) {
  // frame runs the lambda inside one ImGui frame. A failed ASSERT returns only from the lambda.
  imgui.frame([] {
    ImFont* f = font(FontFace::Proportional);
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->FontSize, default_font_size);
    // FindGlyphNoFallback returns null for a code point the font lacks, so each listed character
    // must have its own glyph. std::hex prints a failing code point in hex.
    for (char32_t c : {U'é', U'È', U'ç', U'œ', U'Œ', U'«', U'–', U'—', U'’', U'…', U'€', U'±', U'≤', U'★', U'▼'})
      EXPECT_NE(f->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr) << std::hex << static_cast<unsigned>(c);
    // Each emoji in use is looked up at the code point in its stand_in field, not at code_point,
    // which only labels a failure.
    for (std::size_t emoji : emoji_in_use()) {
      const EmojiGlyph& g = emoji_glyphs()[emoji];
      const ImFontGlyph* glyph = f->FindGlyphNoFallback(static_cast<ImWchar>(g.stand_in));
      ASSERT_NE(glyph, nullptr) << std::hex << static_cast<unsigned>(g.code_point);
      EXPECT_TRUE(glyph->Colored) << "drawn untinted, whatever the text colour";
      // An advance above 10 pixels shows the glyph is as wide as a picture, not a narrow mark.
      EXPECT_GT(glyph->AdvanceX, 10.0f);
    }
  });
}

TEST_F(HeadlessFonts, EmojiPixelsAreInTheAtlas) {
  // The empty frame makes sure the atlas is built before its texture is read.
  imgui.frame([] {});
  ImFontAtlas& atlas = *imgui.io().Fonts;
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  // The texture comes back as four bytes per pixel, row after row, so pixel (x, y) starts at byte
  // (y·width + x)·4.
  atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
  const ImFontGlyph* glyph = font(FontFace::Proportional)->FindGlyphNoFallback(static_cast<ImWchar>(emoji_stand_in_base));
  ASSERT_NE(glyph, nullptr);
  // The glyph's U and V coordinates are fractions of the texture size. Multiplying them by width
  // and height gives the glyph's pixel rectangle.
  int x0 = static_cast<int>(glyph->U0 * width), x1 = static_cast<int>(glyph->U1 * width);
  int y0 = static_cast<int>(glyph->V0 * height), y1 = static_cast<int>(glyph->V1 * height);
  int coloured = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const unsigned char* p = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
      coloured += p[3] > 0 && (p[0] != p[1] || p[1] != p[2]);
    }
  // More than a quarter of the rectangle must be visible and not grey. For a 14×14 rectangle that
  // means more than 49 of its 196 pixels.
  EXPECT_GT(coloured, (x1 - x0) * (y1 - y0) / 4);
}

TEST_F(HeadlessFonts, MappedEmojiMeasureAsPicturesNotAsTheMissingGlyph) {
  imgui.frame([] {
    float emoji = ui::text_size("📂").x;
    float missing = ImGui::CalcTextSize("\xF0\x9F\x93\x82").x;  // unmapped: the fallback glyph
    float question = ImGui::CalcTextSize("?").x;
    // ImGui measures the raw bytes on its own, and they come out exactly as wide as '?'.
    EXPECT_FLOAT_EQ(missing, question);
    // ui::text_size measures the mapped picture, which is wider than that single fallback
    // character.
    EXPECT_GT(emoji, question);
    EXPECT_FLOAT_EQ(ui::text_size("⚠️").x, ui::text_size("⚠").x) << "the selector takes no room";
  });
}

TEST_F(HeadlessFonts, AnEmojiFirstShownIsAddedToEveryBuiltFontBeforeTheNextFrame) {
  // Building Strong at size 11 gives a second built font, so the test can show that the new emoji
  // reaches every built font and not only the default.
  imgui.frame([] { (void)font(FontFace::Strong, 11); });  // a second font built
  const char32_t stand_in = emoji_glyphs()[emoji_of(U'🦜').value()].stand_in;
  bool missing_at_first = false;
  imgui.frame([&] {
    // The emoji's glyph is absent before the label is shown, which proves it was not loaded up
    // front.
    missing_at_first = font(FontFace::Strong, 11)->FindGlyphNoFallback(static_cast<ImWchar>(stand_in)) == nullptr;
    ui::label("🦜 Perroquet");  // its first showing
  });
  EXPECT_TRUE(missing_at_first);
  // Showing the emoji marks the fonts for a rebuild, and the rebuild runs before the next frame.
  EXPECT_TRUE(imgui.fonts().needs_build());
  imgui.frame([&] {
    for (ImFont* f : {font(FontFace::Proportional), font(FontFace::Strong, 11)}) {
      const ImFontGlyph* glyph = f->FindGlyphNoFallback(static_cast<ImWchar>(stand_in));
      ASSERT_NE(glyph, nullptr);
      EXPECT_TRUE(glyph->Colored);
    }
    // The variation selector takes no room in a field's text.
    const ImFontGlyph* selector = font(FontFace::Proportional)->FindGlyphNoFallback(0xFE0F);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->AdvanceX, 0.0f);
  });
  // After the rebuild frame, no further build is pending.
  EXPECT_FALSE(imgui.fonts().needs_build());
}

TEST_F(HeadlessFonts, AnotherFaceOrSizeIsBuiltBeforeTheNextFrame) {
  float first_size = 0;
  // MonospaceStrong at 22 is not built yet, so it is queued, and within this frame font() hands
  // back a font that is already built.
  imgui.frame([&] { first_size = font(FontFace::MonospaceStrong, 22)->FontSize; });
  EXPECT_FLOAT_EQ(first_size, default_font_size) << "meanwhile the default font";
  imgui.frame([] {
    ImFont* mono = font(FontFace::MonospaceStrong, 22);
    EXPECT_FLOAT_EQ(mono->FontSize, 22);
    // The newly built font also carries the emoji glyphs, checked at emoji_stand_in_base.
    EXPECT_NE(mono->FindGlyphNoFallback(static_cast<ImWchar>(emoji_stand_in_base)), nullptr);
    // Monospace: digits and the dot share one advance.
    EXPECT_FLOAT_EQ(mono->FindGlyph('1')->AdvanceX, mono->FindGlyph('.')->AdvanceX);
  });
  imgui.frame([] {
    // Size 10 is now queued. Until it is built, the call returns the built MonospaceStrong size
    // closest to it, which is 22.
    EXPECT_FLOAT_EQ(font(FontFace::MonospaceStrong, 10)->FontSize, 22) << "the nearest built size of the face";
  });
  imgui.frame([] { EXPECT_FLOAT_EQ(font(FontFace::MonospaceStrong, 10)->FontSize, 10); });
  // Three fonts are built: the default one, and MonospaceStrong at 22 and at 10.
  EXPECT_EQ(imgui.fonts().built().size(), 3u);
}

TEST_F(HeadlessFonts, AButtonClickedThroughThePointer) {
  // Each call runs one frame with a window at the origin and a 90×22 button at screen (10, 40), so
  // the button spans x 10–100 and y 40–62. The call returns whether the button reported a click.
  auto frame = [&] {
    bool clicked = false;
    imgui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::Begin("w");
      ImGui::SetCursorScreenPos(ImVec2(10, 40));
      clicked = ui::button("🚨 Recentrer", ImVec2(90, 22));
      ImGui::End();
    });
    return clicked;
  };
  // The first frame lays out the window before the pointer comes in.
  frame();
  imgui.set_pointer(Point{50, 50}, false);
  // Hovering alone, then pressing, gives no click. The click comes on the release over the button
  // that follows a press begun on it.
  EXPECT_FALSE(frame());
  imgui.set_pointer(Point{50, 50}, true);
  EXPECT_FALSE(frame());
  imgui.set_pointer(Point{50, 50}, false);
  EXPECT_TRUE(frame());
  // At x 200 the pointer is past the button's right edge at 100, so a press and release there
  // never click.
  imgui.set_pointer(Point{200, 50}, true);
  EXPECT_FALSE(frame());
  imgui.set_pointer(Point{200, 50}, false);
  EXPECT_FALSE(frame()) << "released away from the button";
}

TEST_F(HeadlessFonts, CentralPanelFillsWhatTheTopPanelLeaves) {
  // strip is a separate 900×45 headless context, used instead of the fixture's own.
  HeadlessImGui strip(Size{900, 45});
  ImVec2 top_pos, top_size, central_pos, central_size;
  // Each frame overwrites the values, so only those of the third frame are checked, after the
  // panels have had two frames to size themselves.
  for (int i = 0; i < 3; ++i)
    strip.frame([&] {
      top_panel("##top", PanelFrame{IM_COL32(20, 20, 25, 255), 8}, 20, [&] {
        top_pos = ImGui::GetWindowPos();
        top_size = ImGui::GetWindowSize();
        ui::button("📂 Menu Principal", ImVec2(130, 22));
      });
      central_panel(PanelFrame{IM_COL32(15, 15, 20, 255)}, [&] {
        central_pos = ImGui::GetWindowPos();
        central_size = ImGui::GetWindowSize();
      });
    });
  EXPECT_EQ(top_pos.x, 0);
  EXPECT_EQ(top_pos.y, 0);
  EXPECT_EQ(top_size.x, 900);
  // 22 + 16 is the button's height plus twice the 8 given in the top panel's PanelFrame.
  EXPECT_GE(top_size.y, 22 + 16);
  // The central panel starts at the top panel's bottom edge and ends at the strip's 45-pixel
  // bottom, so the two panels cover the whole height between them.
  EXPECT_EQ(central_pos.y, top_size.y);
  EXPECT_EQ(central_pos.y + central_size.y, 45);
}

}  // namespace
