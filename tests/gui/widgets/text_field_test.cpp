#include "gui/widgets/text_field.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>

#include "platform/toolkit/typed_text.hpp"
#include "support/widget_frame.hpp"

namespace {

TEST(TextField, EmojiGoThroughTheirStandInsAndBack) {
  struct Case {
    std::string text;
    bool editable;
  };
  const Case cases[] = {
      {"📻 RADIODIFFUSION (SWL)", true},
      {"✈️ AVIATION & VOLMET", true},  // in the 16-bit range, with its variation selector
      {"🔴 URGENCE & SÉCURITÉ HF 🗑🔍", true},
      {"Radio Été", true},
      {"", true},
      {"🚀 😀 👍🏽 🇫🇷", true},  // every emoji of the colour font
      {"\U0001D400 no picture", false},  // above U+FFFF and no stand-in
      {"\U00020000", false},
      {"bad \xFF byte", true},
  };
  for (const Case& c : cases) {
    std::string shown;
    EXPECT_EQ(field_text(c.text, shown), c.editable) << c.text;
    if (!c.editable) continue;
    for (unsigned char ch : shown) EXPECT_FALSE(ch >= 0xF0 && ch <= 0xF4) << "no 4-byte sequence left: " << c.text;
    EXPECT_EQ(from_field_text(shown), c.text);
  }
}

}  // namespace

namespace {

// One text field on a string, typed into as an operator does: a click gives it
// the keyboard, then text comes as the toolkit hands SDL's text input on.
class TypedField : public testing::Test {
 protected:
  void draw() {
    text_field("##typed", nullptr, text, 300);
    if (ClickTargets* targets = ClickTargets::current())
      targets->note("field", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
    ImGui::Button("##elsewhere", ImVec2(40, 20));
    if (ClickTargets* targets = ClickTargets::current())
      targets->note("elsewhere", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
  }
  void type(std::string_view typed) {
    w.imgui().type(typed);
    w.run();
  }
  // The refusal's note, below the field, in this frame.
  bool refusal_shown() {
    ImGui::SetCurrentContext(w.imgui().context());
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    if (!tip || !tip->Active) return false;
    EXPECT_GE(tip->Pos.y, w.rect("field")->Max.y) << "below the field, not over it";
    return true;
  }

  std::string text;
  WidgetFrame w{[this] { draw(); }};
};

TEST_F(TypedField, EmojiAreStoredAsTypedAndWhatCannotBeShownIsRefused) {
  struct Case {
    std::string typed, stored;
    bool refused;
  };
  const Case cases[] = {
      {"🚀 TEST", "🚀 TEST", false},
      {"📻 A é ✈ ⏰", "📻 A é ✈ ⏰", false},
      {"✈️ ❤️ ✅", "✈️ ❤️ ✅", false},  // with their variation selectors
      {"👍🏽 🇫🇷 😀", "👍🏽 🇫🇷 😀", false},
      {"A\U0001D400B", "AB", true},  // above U+FFFF, no emoji
      {"é\U00020000", "é", true},
      {"Жx", "x", true},     // no font here draws it
      {"\uE000", "", true},  // a private-use character never turns into an emoji
      {"\uFFFD", "", true},
  };
  for (const Case& c : cases) {
    w.click("elsewhere");  // an active field keeps its own text
    text.clear();
    w.click("field");
    type(c.typed);
    EXPECT_EQ(text, c.stored) << c.typed;
    EXPECT_EQ(refusal_shown(), c.refused) << c.typed;
  }
}

TEST_F(TypedField, TheRefusalShowsUntilTheNextAcceptedEditOrTheFieldIsLeft) {
  w.click("field");
  type("\U0001D400");
  EXPECT_TRUE(refusal_shown());
  w.run();
  EXPECT_TRUE(refusal_shown()) << "still in sight while the field is edited";
  type("a");
  EXPECT_EQ(text, "a");
  EXPECT_FALSE(refusal_shown());
  type("\U0001D400");
  EXPECT_TRUE(refusal_shown());
  w.click("elsewhere");
  EXPECT_FALSE(refusal_shown());
  EXPECT_EQ(text, "a");
}

TEST_F(TypedField, ATypedEmojiIsDrawnFromTheAtlasInTheNextFrame) {
  const auto rocket = emoji_of(U'🛸');
  ASSERT_TRUE(rocket);
  w.click("field");
  type("🛸");
  w.run();
  ImGui::SetCurrentContext(w.imgui().context());
  const ImFontGlyph* glyph = ImGui::GetFont()->FindGlyphNoFallback(static_cast<ImWchar>(emoji_glyphs()[*rocket].stand_in));
  ASSERT_NE(glyph, nullptr);
  EXPECT_TRUE(glyph->Colored);
  EXPECT_EQ(text, "🛸");
}

TEST(Clipboard, PastedEmojiComeAsStandInsAndCopiedOnesGoBackWhole) {
  std::string rocket;
  ASSERT_TRUE(field_text("🚀", rocket));
  EXPECT_EQ(clipboard_text_for_field("🚀 é ✈️"), rocket + " é ✈️");
  EXPECT_EQ(clipboard_text_for_field("\U0001D400\uE000"), "\uFFFD\uFFFD") << "refused by the field, in sight";
  EXPECT_EQ(clipboard_text_from_field(rocket + " é ✈️"), "🚀 é ✈️");
}

}  // namespace
