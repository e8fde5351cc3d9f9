/*
 * Tests the memory manager: how the form reads the frequency text and decides whether the form is
 * valid, and then the whole window driven by clicks and typed input against the real database. The
 * fixture empties the memories table, inserts two rows, loads them into app.memory_list and asks
 * for every category to open. It then runs three frames so the layout settles. Tests read the
 * table back with stored(), find rows in the list with listed(), and check the commands the linked
 * app sends. After each successful add, edit or delete, the list is expected to equal
 * load_memories().
 */
#include "gui/view/memory_manager_window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "database/store.hpp"
#include "gui/app/memory_form.hpp"
#include "gui/view/window_contents.hpp"
#include "support/linked_app.hpp"
#include "support/fake_ui.hpp"
#include "support/widget_frame.hpp"

using testing::ElementsAre;
using testing::IsEmpty;

// gtest calls this to print a Memory in failure messages; mode, filter and preamp pass through int
// so that they print as numbers.
void PrintTo(const Memory& m, std::ostream* os) {
  *os << m.id << ";" << m.category << ";" << m.name << ";" << m.frequency << ";" << int(m.mode) << ";" << m.is_data
      << ";" << int(m.filter) << ";" << int(m.preamp);
}

namespace {

// The value the parser gives for input too large to fit and for infinity.
constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

TEST(MemoryForm, FrequencyFieldAndValidity) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> hz;  // empty: the form is not valid
  };
  // The text is read as megahertz, so "7.074" gives 7'074'000 Hz. Exponents count too: "1e1" is 10
  // MHz, while "1e", with no digits after it, is refused.
  const Case cases[] = {
      {"7.074", 7'074'000},
      {"7,074", 7'074'000},  // a decimal comma reads as the point
      {"7,074 ", std::nullopt},  // trailing blank
      {" 7.074", std::nullopt},
      {"7 074", std::nullopt},
      {"7,0,74", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"-1", 0},      // valid, stored as 0 Hz
      {"-0.5", 0},
      {"nan", 0},
      {"1e14", u64_max},  // valid, but beyond what SQLite holds: the write fails
      {"inf", u64_max},
      {"1e1", 10'000'000},
      {"+14.074", 14'074'000},
      {".5", 500'000},
      {"5.", 5'000'000},
      {"2.002", 2'002'000},  // digits, not a double: 2.002 × 1e6 truncates to 2001999
      {"7.0000009", 7'000'000},  // below a hertz: dropped
      {"145.500000", 145'500'000},
      {"1e", std::nullopt},
  };
  // Each case is checked twice: the parser alone, and the validity of a form whose category and
  // name are both filled, so that only the frequency decides.
  for (const Case& c : cases) {
    EXPECT_EQ(form_frequency_hz(c.text), c.hz) << '"' << c.text << '"';
    App app;
    app.memory_form.form_category = "SWL";
    app.memory_form.form_name = "RFI";
    app.memory_form.form_frequency_text = c.text;
    EXPECT_EQ(memory_form_valid(app), c.hz.has_value()) << '"' << c.text << '"';
  }
}

// Text made only of blanks, including a lone UTF-8 no-break space, does not count; blanks around
// real text are allowed.
TEST(MemoryForm, CategoryAndNameMustHoldMoreThanBlanks) {
  struct Case {
    const char* category;
    const char* name;
    bool valid;
  };
  const Case cases[] = {{"SWL", "RFI", true},   {"", "RFI", false},         {"  \t", "RFI", false},
                        {"SWL", "", false},     {"SWL", "\xC2\xA0", false},  // a no-break space alone
                        {" SWL ", " RFI ", true}};
  for (const Case& c : cases) {
    App app;
    app.memory_form.form_category = c.category;
    app.memory_form.form_name = c.name;
    app.memory_form.form_frequency_text = "7.074";
    EXPECT_EQ(memory_form_valid(app), c.valid) << '"' << c.category << "\" \"" << c.name << '"';
  }
}

TEST(MemoryForm, ClosedModeBoxNames) {
  EXPECT_EQ(mode_box_text(0), "Lsb");
  EXPECT_EQ(mode_box_text(1), "Usb");
  EXPECT_EQ(mode_box_text(2), "Am");
  EXPECT_EQ(mode_box_text(3), "Cw");
  EXPECT_EQ(mode_box_text(5), "Fm");
  // Codes 0–3 and 5 have names; code 4 gives an empty box text.
  EXPECT_EQ(mode_box_text(4), "");
}

// Every row of the memories table, by id.
std::vector<Memory> stored() {
  std::vector<Memory> out;
  auto db = open_db();
  auto st = Statement::prepare(*db, "SELECT id, category, name, frequency, mode, is_data, filter, preamp FROM memories "
                                    "ORDER BY id");
  while (st->step().value_or(false)) out.push_back(memory_from_row(*st).value());
  return out;
}

std::string stored_mode_text(std::int32_t id) {
  auto db = open_db();
  auto st = Statement::prepare(*db, "SELECT mode FROM memories WHERE id = ?1");
  EXPECT_TRUE(st->bind_int(1, id));
  if (!st->step().value_or(false)) return "<none>";
  return st->text(0).value_or("<not text>");
}

class MemoryManager : public testing::Test {
 protected:
  MemoryManager() {
    init_db();
    auto db = open_db();
    EXPECT_TRUE(exec(*db, "DELETE FROM memories"));
    // The fields are category, name, frequency in Hz, mode text, data flag, filter and preamp; the
    // FT8 row gives the values the recall test expects.
    EXPECT_TRUE(insert_memory(*db, {"SWL", "RFI Afrique", 15'300'000, "AM", 0, 1, 0}));
    EXPECT_TRUE(insert_memory(*db, {"HF", "FT8 40m", 7'074'000, "USB", 1, 2, 1}));
    app.memory_list = load_memories();
    app.memory_form.category_expand_request = true;  // every category open
    // The list's height, then its scroll bar, follow the new rows one frame later each.
    for (int i = 0; i < 3; ++i) w.run();
  }

  // Sets the three text fields directly, without typing, for tests about what the buttons do with
  // a given text.
  void fill_form(const char* category, const char* name, const char* frequency) {
    app.memory_form.form_category = category;
    app.memory_form.form_name = name;
    app.memory_form.form_frequency_text = frequency;
  }
  // Searches the app's list, not the table, and throws when the name is missing so that the test
  // fails instead of reading a missing row.
  const Memory& listed(std::string_view name) const {
    for (const Memory& m : app.memory_list)
      if (m.name == name) return m;
    throw std::runtime_error("not listed");
  }
  // The names of the rows drawn in the next frame.
  std::vector<std::string> rows_drawn() {
    // Created before the frame so that it records the targets the frame registers; names come out
    // in memory_list order, not in drawing order.
    ClickTargets targets;
    w.run();
    std::vector<std::string> out;
    for (const Memory& m : app.memory_list)
      if (targets.find("row " + std::to_string(m.id))) out.push_back(m.name);
    return out;
  }

  LinkedApp link;
  App& app = link.app;
  FakeUi ui;
  WidgetFrame w{[this] { memory_manager_content(app, ui); }, {650, 700}};
};

TEST_F(MemoryManager, AddEditDeleteRoundTripThroughTheDatabase) {
  // Typed into the fields as an operator does.
  w.click("name field");
  w.imgui().io().AddInputCharactersUTF8("Radio Été");
  w.run();
  w.click("frequency field");
  // A decimal comma: 9,4205 MHz becomes 9'420'500 Hz.
  w.imgui().io().AddInputCharactersUTF8("9,4205");
  w.run();
  app.memory_form.form_category = " Europe ";  // stored with its blanks
  // The mode box is opened first, then its FM entry is picked.
  w.click("mode box");
  w.click("mode FM");
  EXPECT_EQ(app.memory_form.form_mode, mode_code::fm);
  w.click("Mode DATA (D)");
  w.click("FIL3");
  w.click("AMP2");
  w.click("➕ Ajouter à la Base");

  const Memory& added = listed("Radio Été");
  EXPECT_EQ(added.category, " Europe ");
  EXPECT_EQ(added.frequency, 9'420'500u);
  EXPECT_EQ(added.mode, mode_code::fm);
  EXPECT_TRUE(added.is_data);
  EXPECT_EQ(added.filter, 3);
  EXPECT_EQ(added.preamp, 2);
  // The form holds the mode code, while the table stores the mode's name as text.
  EXPECT_EQ(stored_mode_text(added.id), "FM");
  EXPECT_EQ(app.memory_list, load_memories()) << "the list is what the table holds";
  // The name and the frequency are emptied; the rest stays for the next memory.
  EXPECT_EQ(app.memory_form.form_name, "");
  EXPECT_EQ(app.memory_form.form_frequency_text, "");
  EXPECT_EQ(app.memory_form.form_category, " Europe ");
  EXPECT_EQ(app.memory_form.form_mode, mode_code::fm);
  EXPECT_TRUE(app.memory_form.form_is_data);

  // Edit: the form takes the row, the save updates it in place.
  const std::int32_t id = added.id;
  // Set again before each row button is clicked: a request lasts one frame, and a row is drawn
  // only while its category is open.
  app.memory_form.category_expand_request = true;
  w.click("edit " + std::to_string(id));
  EXPECT_EQ(app.memory_form.form_editing_id, id);
  EXPECT_EQ(app.memory_form.form_name, "Radio Été");
  // When editing, the frequency is shown in MHz with six decimals.
  EXPECT_EQ(app.memory_form.form_frequency_text, "9.420500");
  app.memory_form.form_name = "Radio Été 2";
  app.memory_form.form_frequency_text = "9.4";
  w.click("Enregistrer les Modifications");
  EXPECT_FALSE(app.memory_form.form_editing_id);
  EXPECT_EQ(app.memory_form.form_name, "");
  const Memory edited = listed("Radio Été 2");
  EXPECT_EQ(edited.id, id);
  EXPECT_EQ(edited.frequency, 9'400'000u);
  // Still three rows: the save updated the row in place rather than inserting a new one.
  EXPECT_EQ(stored().size(), 3u);

  // Delete: the row leaves the table and the list.
  app.memory_form.category_expand_request = true;
  w.click("delete " + std::to_string(id));
  EXPECT_EQ(stored().size(), 2u);
  for (const Memory& m : stored()) EXPECT_NE(m.id, id);
  EXPECT_EQ(app.memory_list, load_memories());
}

TEST_F(MemoryManager, BadInputNeverWritesARow) {
  struct Case {
    const char* category;
    const char* name;
    const char* frequency;
  };
  const Case cases[] = {
      {"SWL", "Trailing", "7,074 "}, {"SWL", "Leading", " 7.074"}, {"SWL", "", "7.074"},
      {"SWL", "  ", "7.074"},        {"   ", "Blank", "7.074"},    {"SWL", "Empty", ""},
      {"SWL", "Letters", "abc"},
      // Valid in the form, but 2^63 Hz and more cannot be stored: the write fails.
      {"SWL", "Huge", "1e14"},        {"SWL", "Infinite", "inf"},
  };
  const std::vector<Memory> before = stored();
  for (const Case& c : cases) {
    fill_form(c.category, c.name, c.frequency);
    w.click("➕ Ajouter à la Base");
    // Compared with the table itself, so any partly written row would show up.
    EXPECT_EQ(stored(), before) << c.name << " / " << c.frequency;
    EXPECT_EQ(app.memory_list.size(), before.size());
    // What was typed stays in the form.
    EXPECT_EQ(app.memory_form.form_name, c.name);
    EXPECT_EQ(app.memory_form.form_frequency_text, c.frequency);
  }
}

TEST_F(MemoryManager, CommaMinusOneAndExponentStoreTheirValues) {
  struct Case {
    const char* frequency;
    std::uint64_t hz;
  };
  for (const Case& c : {Case{"7,074", 7'074'000}, Case{"-1", 0}, Case{"1e1", 10'000'000}, Case{"2.002", 2'002'000}}) {
    // The frequency text also serves as the name, so listed() can find each added row.
    fill_form("Tests", c.frequency, c.frequency);
    w.click("➕ Ajouter à la Base");
    EXPECT_EQ(listed(c.frequency).frequency, c.hz) << c.frequency;
  }
}

TEST_F(MemoryManager, FailedWriteLeavesListAndFormAsTheyWere) {
  {
    auto db = open_db();
    // These triggers make SQLite abort every insert and delete on memories, so the add and the
    // delete below fail in the database; the block ends before the clicks.
    ASSERT_TRUE(exec(*db, "CREATE TRIGGER refuse_insert BEFORE INSERT ON memories BEGIN SELECT RAISE(ABORT, 'no'); END"));
    ASSERT_TRUE(exec(*db, "CREATE TRIGGER refuse_delete BEFORE DELETE ON memories BEGIN SELECT RAISE(ABORT, 'no'); END"));
  }
  const std::vector<Memory> before = app.memory_list;
  fill_form("SWL", "Refusée", "6.070");
  w.click("➕ Ajouter à la Base");
  // A failed add keeps the list and the typed text as they were.
  EXPECT_EQ(app.memory_list, before);
  EXPECT_EQ(stored().size(), 2u);
  EXPECT_EQ(app.memory_form.form_name, "Refusée");
  EXPECT_EQ(app.memory_form.form_frequency_text, "6.070");

  // The delete fails as well: the row stays in the list and in the table.
  w.click("delete " + std::to_string(before[0].id));
  EXPECT_EQ(app.memory_list, before);
  EXPECT_EQ(stored().size(), 2u);
}

TEST_F(MemoryManager, EditingADeletedMemorySavesNothingAndReturnsToNew) {
  const Memory rfi = listed("RFI Afrique");
  w.click("edit " + std::to_string(rfi.id));
  // The category is opened again because the edit click used up the last request.
  app.memory_form.category_expand_request = true;
  w.click("delete " + std::to_string(rfi.id));
  EXPECT_EQ(app.memory_form.form_editing_id, rfi.id) << "still editing";
  EXPECT_EQ(stored().size(), 1u);
  // Saving an edit whose row is gone updates nothing and adds nothing; the form goes back to a
  // blank new memory.
  w.click("Enregistrer les Modifications");
  EXPECT_EQ(stored().size(), 1u) << "no row updated, none added";
  EXPECT_FALSE(app.memory_form.form_editing_id);
  EXPECT_EQ(app.memory_form.form_name, "");
  EXPECT_EQ(app.memory_list, load_memories());
}

TEST_F(MemoryManager, CaptureCancelAndQuickCategories) {
  app.vfo().frequency = 7'074'000;
  app.vfo().mode = mode_code::usb;
  app.vfo().is_data_mode = true;
  app.vfo().filter = 2;
  app.preamp = 1;
  fill_form("Ma catégorie", "Mon nom", "");
  // The capture copies the active VFO's frequency, mode, data flag and filter, and the preamp,
  // into the form; the category and name stay as typed.
  w.click("Capturer l'état actuel");
  // 7'074'000 Hz is shown as 7.074000 MHz.
  EXPECT_EQ(app.memory_form.form_frequency_text, "7.074000");
  EXPECT_EQ(app.memory_form.form_mode, mode_code::usb);
  EXPECT_TRUE(app.memory_form.form_is_data);
  EXPECT_EQ(app.memory_form.form_filter, 2);
  EXPECT_EQ(app.memory_form.form_preamp, 1);
  EXPECT_EQ(app.memory_form.form_category, "Ma catégorie");
  EXPECT_EQ(app.memory_form.form_name, "Mon nom");

  // Each quick button writes its full category text.
  w.click("Aéro");
  EXPECT_EQ(app.memory_form.form_category, "✈️ AVIATION & VOLMET");
  w.click("Urgence");
  EXPECT_EQ(app.memory_form.form_category, "🔴 URGENCE & SÉCURITÉ HF");
  // "Existantes ▾" opens the categories already stored, and "existing HF" picks one of them.
  w.click("Existantes ▾");
  w.click("existing HF");
  EXPECT_EQ(app.memory_form.form_category, "HF");

  w.click("edit " + std::to_string(listed("FT8 40m").id));
  ASSERT_TRUE(app.memory_form.form_editing_id);
  // "Annuler" leaves editing and clears the name and frequency without touching the table.
  w.click("Annuler");
  EXPECT_FALSE(app.memory_form.form_editing_id);
  EXPECT_EQ(app.memory_form.form_name, "");
  EXPECT_EQ(app.memory_form.form_frequency_text, "");
  EXPECT_EQ(stored().size(), 2u);
}

TEST_F(MemoryManager, RowClickRecallsButItsButtonsDoNot) {
  const Memory ft8 = listed("FT8 40m");
  w.click("edit " + std::to_string(ft8.id));
  EXPECT_THAT(link.sent(), IsEmpty()) << "the edit button does not tune";
  // Clicked a fifth of the way along the row, not on its edit button.
  w.click(w.at("row " + std::to_string(ft8.id), 0.2f));
  EXPECT_EQ(app.vfo().frequency, 7'074'000u);
  EXPECT_EQ(app.vfo().mode, mode_code::usb);
  EXPECT_TRUE(app.vfo().is_data_mode);
  EXPECT_EQ(app.vfo().filter, 2);
  EXPECT_EQ(app.preamp, 1);
  // The recall sends frequency, mode with filter, data mode and preamp, in that order.
  EXPECT_THAT(link.sent(), ElementsAre("SetFrequency 7074000", "SetMode 1 filter 2", "SetDataMode 1", "SetPreamp 1"));
}

TEST_F(MemoryManager, ExpandAllInOneFrameThenEachHeaderAlone) {
  app.memory_form.category_expand_request = false;
  // With no request, every category is closed and no row is drawn.
  EXPECT_THAT(rows_drawn(), IsEmpty());
  EXPECT_FALSE(app.memory_form.category_expand_request) << "a request lasts one frame";
  w.click("➕ Tout Déplier");
  EXPECT_THAT(rows_drawn(), ElementsAre("FT8 40m", "RFI Afrique"));
  // A header click toggles that category alone: SWL closes, HF stays open.
  w.click("header SWL");
  EXPECT_THAT(rows_drawn(), ElementsAre("FT8 40m"));
  w.click("➖ Tout Replier");
  EXPECT_THAT(rows_drawn(), IsEmpty());
}

TEST_F(MemoryManager, RowWithin1kHzIsHighlighted) {
  // Scans every vertex of the last frame for that exact packed colour, so the highlight is found
  // by its colour alone.
  auto draws = [&](ImU32 color) {
    const ImDrawData* data = w.imgui().draw_data();
    for (int l = 0; l < data->CmdListsCount; ++l)
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
        if (v.col == color) return true;
    return false;
  };
  // 7'075'000 Hz is 1 kHz from FT8 40m at 7'074'000 Hz and is highlighted; one hertz more is not,
  // so a gap of exactly 1000 Hz counts as within.
  app.vfo().frequency = 7'075'000;
  w.run();
  EXPECT_TRUE(draws(premultiplied(14, 50, 16, 40)));
  app.vfo().frequency = 7'075'001;
  w.run();
  EXPECT_FALSE(draws(premultiplied(14, 50, 16, 40)));
}

TEST_F(MemoryManager, EditingAFieldKeepsItsEmoji) {
  // The fields hold 16-bit characters: the emoji go through their stand-ins.
  app.memory_form.form_category = "📻 RADIODIFFUSION (SWL)";
  w.run();
  w.click(w.at("category field", 0.98f));  // the cursor after the text
  w.imgui().io().AddInputCharactersUTF8(" 2");
  w.run();
  EXPECT_EQ(app.memory_form.form_category, "📻 RADIODIFFUSION (SWL) 2");

  // A character above U+FFFF with no stand-in would be lost: that text is not editable.
  app.memory_form.form_name = "\U00020000 nom";
  w.click(w.at("name field", 0.98f));
  w.imgui().io().AddInputCharactersUTF8("x");
  w.run();
  EXPECT_EQ(app.memory_form.form_name, "\U00020000 nom");
}

// With no memories stored, the "Existantes ▾" button is not drawn, but the add button still is.
TEST(MemoryManagerEmpty, SaysSoAndOffersNoExistingCategories) {
  LinkedApp link;
  FakeUi ui;
  WidgetFrame w{[&] { memory_manager_content(link.app, ui); }, {650, 700}};
  ClickTargets targets;  // what the next frame draws
  w.run();
  EXPECT_FALSE(targets.find("Existantes ▾"));
  EXPECT_TRUE(targets.find("➕ Ajouter à la Base"));
}

}  // namespace

namespace {

// Typed on the keyboard into the category field, the emoji reach the table as
// they were typed (ImGui alone would have made each U+FFFD).
TEST_F(MemoryManager, EmojiTypedIntoTheCategoryAreStoredAsTyped) {
  // The category is cleared before each string is typed, and the name gets the same text so
  // listed() can find the row afterwards.
  for (const char* typed : {"🚀 TEST", "📻 A é ✈ ⏰"}) {
    app.memory_form.form_category.clear();
    fill_form("", typed, "7.1");
    w.click("category field");
    w.imgui().type(typed);
    w.run();
    EXPECT_EQ(app.memory_form.form_category, typed);
    w.click("➕ Ajouter à la Base");
    EXPECT_EQ(listed(typed).category, typed);
  }
}

}  // namespace
