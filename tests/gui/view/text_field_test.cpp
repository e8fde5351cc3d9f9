#include "gui/view/text_field.hpp"

#include <gtest/gtest.h>

#include <string>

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
      {"\U0001F600 not drawn in colour", false},  // above U+FFFF and no stand-in
      {"\U00020000", false},
      {"bad \xFF byte", true},
  };
  for (const Case& c : cases) {
    std::string shown;
    EXPECT_EQ(field_text(c.text, shown), c.editable) << c.text;
    if (!c.editable) continue;
    // 0xF0 to 0xF4 are the lead bytes of 4-byte UTF-8 sequences, so any such byte means a
    // character above U+FFFF is still in the shown text.
    for (unsigned char ch : shown) EXPECT_FALSE(ch >= 0xF0 && ch <= 0xF4) << "no 4-byte sequence left: " << c.text;
    EXPECT_EQ(from_field_text(shown), c.text);
  }
}

}  // namespace
