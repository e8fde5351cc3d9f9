/*
 * Tests the SQLite store: schema creation and seeding by init_db, adding columns to an older
 * memories table, the rules load_memories uses to read or skip rows, memory writes, the eibi
 * frequency windows and name search, settings upsert, and the busy wait that SharedLockWait shares
 * across connections. StoreTest runs each test in a fresh temporary directory, and its sql helper
 * writes raw rows on a separate connection. Lock tests hold a lock through HeldDatabaseLock or a
 * second connection, then check both the result and the time spent on a clock.
 */
#include "database/store.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "support/held_database_lock.hpp"
#include "support/temp_dir.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class StoreTest : public ::testing::Test {
 protected:
  // Runs raw SQL on its own connection, as another program would.
  void sql(const std::string& text) {
    auto db = open_db();
    ASSERT_TRUE(db) << db.error();
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db->get(), text.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  }
  // Returns -1 when the count cannot be read, a value no real count can take.
  std::int64_t count(const std::string& table) {
    auto db = open_db();
    auto st = Statement::prepare(*db, "SELECT COUNT(*) FROM " + table);
    EXPECT_TRUE(st && st->step().value_or(false));
    return st->integer(0).value_or(-1);
  }
  // Keeps only the frequencies, so that order and membership can be matched in one assertion.
  std::vector<std::uint64_t> frequencies(const std::vector<EibiStation>& list) {
    std::vector<std::uint64_t> out;
    for (const auto& s : list) out.push_back(s.frequency);
    return out;
  }

  TempDir dir;
};

// One seeded memory as expected. is_data and filter are the same for every seeded row, so they are
// checked as constants.
struct Expected {
  const char* category;
  const char* name;
  std::uint64_t frequency;
  std::uint8_t mode;
  std::uint8_t preamp;
};

TEST_F(StoreTest, FirstStartCreatesSchemaAndSeedsInCategoryOrder) {
  // The fixture directory starts empty, so init_db must create the file.
  ASSERT_FALSE(std::filesystem::exists("memories.db"));
  auto list = init_db();
  EXPECT_TRUE(std::filesystem::exists("memories.db"));

  // Byte order of the UTF-8 categories, then rising frequency.
  const std::vector<Expected> expected = {
      {"⏰ SIGNAUX HORAIRES", "CHU Canada (Standard)", 3330000, 2, 0},
      {"⏰ SIGNAUX HORAIRES", "RWM Moscou Russie", 4996000, 2, 0},
      {"⏰ SIGNAUX HORAIRES", "WWV Colorado USA (Alternatif)", 5000000, 2, 0},
      {"⏰ SIGNAUX HORAIRES", "CHU Canada (Heure Française HF)", 7850000, 2, 0},
      {"⏰ SIGNAUX HORAIRES", "WWV Colorado USA (Standard)", 10000000, 2, 0},
      {"⏰ SIGNAUX HORAIRES", "RWM Moscou Russie (DX)", 14996000, 2, 0},
      {"⏰ SIGNAUX HORAIRES", "WWV Colorado USA (DX)", 15000000, 2, 0},
      {"✈️ AVIATION & VOLMET", "Aviation Civile Vol transatlantique", 3476000, 1, 0},
      {"✈️ AVIATION & VOLMET", "RAF Militaire Volmet Royaume-Uni", 5450000, 1, 0},
      {"✈️ AVIATION & VOLMET", "Shannon Volmet Irlande (Météo Atlantique)", 5505000, 1, 0},
      {"✈️ AVIATION & VOLMET", "Gander Volmet Canada", 6604000, 1, 0},
      {"✈️ AVIATION & VOLMET", "Shannon Volmet (DX)", 8957000, 1, 0},
      {"📻 RADIODIFFUSION (SWL)", "Radio Caroline UK (Bateau Pirate)", 3985000, 2, 0},
      {"📻 RADIODIFFUSION (SWL)", "The Mighty KBC (Musique rétro/Ondes courtes)", 5960000, 2, 0},
      {"📻 RADIODIFFUSION (SWL)", "Radio Slovaquie Internationale", 6005000, 2, 0},
      {"📻 RADIODIFFUSION (SWL)", "Channel 292 Allemagne (Musique/DX)", 6070000, 2, 0},
      {"📻 RADIODIFFUSION (SWL)", "Voice of America (Grandes ondes/SW)", 9900000, 2, 0},
      {"📻 RADIODIFFUSION (SWL)", "Radio Taiwan International (FR)", 11995000, 2, 0},
      {"📻 RADIODIFFUSION (SWL)", "Radio Chine Internationale (Europe)", 13645000, 2, 0},
      {"📻 RADIODIFFUSION (SWL)", "RFI Afrique (Ondes courtes)", 15300000, 2, 0},
      {"🔴 URGENCE & SÉCURITÉ HF", "Détresse Marine (Fréq d'appel mondiale)", 2182000, 1, 1},
      {"🔴 URGENCE & SÉCURITÉ HF", "Secours Inter-Marine National", 4125000, 1, 1},
      {"🔴 URGENCE & SÉCURITÉ HF", "ASN / GMDSS d'urgence mondiale", 8414500, 1, 1},
  };
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(list[i].category, expected[i].category);
    EXPECT_EQ(list[i].name, expected[i].name);
    EXPECT_EQ(list[i].frequency, expected[i].frequency);
    EXPECT_EQ(list[i].mode, expected[i].mode);
    EXPECT_FALSE(list[i].is_data);
    EXPECT_EQ(list[i].filter, 1);
    EXPECT_EQ(list[i].preamp, expected[i].preamp);
  }
  // The aviation category carries the emoji variation selector.
  EXPECT_EQ(list[7].category.substr(0, 6), "\xE2\x9C\x88\xEF\xB8\x8F");

  auto db = open_db();
  auto st = Statement::prepare(*db, "SELECT name FROM sqlite_master WHERE type IN ('table','index') ORDER BY name");
  std::vector<std::string> objects;
  while (st->step().value_or(false)) objects.push_back(st->text(0).value_or(""));
  // Only a superset is required, so other tables, such as SQLite's own, may also be listed.
  EXPECT_THAT(objects, ::testing::IsSupersetOf({"eibi", "idx_eibi_freq", "memories", "settings"}));
  auto mode = Statement::prepare(*db, "PRAGMA journal_mode");
  ASSERT_TRUE(mode && mode->step().value_or(false));
  // A new database is switched to WAL journaling.
  EXPECT_EQ(mode->text(0), "wal");

  // A second start finds the rows and adds none.
  EXPECT_EQ(init_db().size(), 23u);
}

TEST_F(StoreTest, OldTableGetsTheThreeColumnsAndKeepsItsRows) {
  // A table with only the first five columns and one row stands in for an older database.
  sql("CREATE TABLE memories (id INTEGER PRIMARY KEY AUTOINCREMENT, category TEXT NOT NULL, "
      "name TEXT NOT NULL, frequency INTEGER NOT NULL, mode TEXT NOT NULL);"
      "INSERT INTO memories (category, name, frequency, mode) VALUES ('Perso', 'Balise', 14100000, 'CW');");
  {
    auto db = open_db();
    EXPECT_FALSE(column_exists(*db, "is_data"));
    EXPECT_TRUE(column_exists(*db, "mode"));
  }

  auto list = init_db();
  // One row already exists, so nothing is seeded and the new columns read as their defaults.
  ASSERT_EQ(list.size(), 1u);  // not empty: no seeding
  EXPECT_EQ(list[0].name, "Balise");
  // The stored text 'CW' is read as mode 3.
  EXPECT_EQ(list[0].mode, 3);
  EXPECT_FALSE(list[0].is_data);
  EXPECT_EQ(list[0].filter, 1);
  EXPECT_EQ(list[0].preamp, 0);

  auto db = open_db();
  for (const char* column : {"is_data", "filter", "preamp"}) EXPECT_TRUE(column_exists(*db, column)) << column;
  // A name with a trailing space must not match, so the lookup compares whole column names.
  EXPECT_FALSE(column_exists(*db, "preamp "));
}

TEST_F(StoreTest, ReadingRulesOfMemoryRows) {
  init_db();
  // Rows 5, 6 and 7 hold a negative, a fractional and a text frequency; load_memories skips all
  // three. Row 8 is kept.
  sql("DELETE FROM memories;"
      "INSERT INTO memories (id, category, name, frequency, mode, is_data, filter, preamp) VALUES "
      "(1, 'T', 'lower', 1000, 'usb', 1, 2, 2),"
      "(2, 'T', 'rtty', 2000, 'RTTY', 2, NULL, NULL),"
      "(3, 'T', 'empty mode', 3000, '', 'x', 9, 300),"
      "(4, 'T', 'lsb data', 4000, 'LSB', 1, 0, 1),"
      "(5, 'T', 'negative', -5, 'USB', 0, 1, 0),"
      "(6, 'T', 'fraction', 7100.5, 'USB', 0, 1, 0),"
      "(7, 'T', 'text frequency', 'abc', 'USB', 0, 1, 0),"
      "(8, 'T', 'fm', 5000, 'FM', 0, -1, 'x');");

  auto list = load_memories();
  std::vector<std::string> names;
  for (const auto& m : list) names.push_back(m.name);
  EXPECT_THAT(names, ElementsAre("lower", "rtty", "empty mode", "lsb data", "fm"));

  struct Row {
    std::uint8_t mode;
    bool is_data;
    std::uint8_t filter, preamp;
  };
  // The modes 'usb', 'RTTY' and '' all read as 2, 'LSB' as 0 and 'FM' as 5. is_data is true only
  // for 1. filter keeps 0, 2 and 9 and falls back to 1 for NULL or -1. preamp keeps 1 and 2 and
  // falls back to 0 for NULL, 300 or 'x'.
  const Row rows[] = {{2, true, 2, 2}, {2, false, 1, 0}, {2, false, 9, 0}, {0, true, 0, 1}, {5, false, 1, 0}};
  ASSERT_EQ(list.size(), std::size(rows));
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(list[i].name);
    EXPECT_EQ(list[i].mode, rows[i].mode);
    EXPECT_EQ(list[i].is_data, rows[i].is_data);
    EXPECT_EQ(list[i].filter, rows[i].filter);
    EXPECT_EQ(list[i].preamp, rows[i].preamp);
  }
}

TEST_F(StoreTest, EmptiedTableIsSeededAgainAtReload) {
  init_db();
  sql("DELETE FROM memories;");
  // Seeding happens whenever the table is empty, not only when the database is first created.
  EXPECT_EQ(init_db().size(), 23u);
}

TEST_F(StoreTest, MemoryManagerStatements) {
  init_db();
  Memory m;
  // Guillemets here and the apostrophe in the name check that the values are bound, not spliced
  // into the SQL.
  m.category = "Perso « test »";
  m.name = "Balise d'essai";
  m.frequency = 28200000;
  m.mode = 3;
  m.is_data = true;
  m.filter = 2;
  m.preamp = 2;
  auto db = open_db();
  ASSERT_TRUE(insert_memory(*db, MemoryValues::of(m)));

  auto find = [&](const std::string& name) -> std::optional<Memory> {
    for (auto& x : load_memories())
      if (x.name == name) return x;
    return std::nullopt;
  };
  auto stored = find("Balise d'essai");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->category, m.category);
  EXPECT_EQ(stored->frequency, 28200000u);
  EXPECT_EQ(stored->mode, 3);
  EXPECT_TRUE(stored->is_data);
  EXPECT_EQ(stored->filter, 2);
  EXPECT_EQ(stored->preamp, 2);

  Memory changed = *stored;
  changed.name = "Balise FM";
  changed.mode = 5;
  changed.is_data = false;
  changed.frequency = 29600000;
  // The update targets the row by id, so the id must stay the same while every other field
  // changes.
  ASSERT_TRUE(update_memory(*db, MemoryValues::of(changed), stored->id));
  EXPECT_FALSE(find("Balise d'essai"));
  auto updated = find("Balise FM");
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->id, stored->id);
  EXPECT_EQ(updated->mode, 5);
  EXPECT_FALSE(updated->is_data);
  EXPECT_EQ(updated->frequency, 29600000u);

  ASSERT_TRUE(delete_memory(*db, stored->id));
  EXPECT_FALSE(find("Balise FM"));
  // Back to the 23 seeded rows once the added row is deleted.
  EXPECT_EQ(count("memories"), 23);

  // A frequency SQLite cannot hold fails the statement and writes nothing.
  m.frequency = std::uint64_t{1} << 63;
  EXPECT_FALSE(insert_memory(*db, MemoryValues::of(m)));
  EXPECT_EQ(count("memories"), 23);
}

class EibiWindowTest : public StoreTest {
 protected:
  // Stores 20 eibi rows: 16 named S plus their frequency, placed at window edges and including 0,
  // -1 and a half hertz, and four whose names hold a quote, %, _, a comma and "kHz" for the name
  // search.
  void SetUp() override {
    init_db();
    std::string rows = "INSERT INTO eibi (frequency, station, time, language, target) VALUES ";
    const char* frequencies[] = {"0",       "1000",    "3000",    "3001",    "7097999", "7098000", "7100000",
                                 "7102000", "7102001", "7090000", "7110000", "7110001", "10000",   "10001",
                                 "-1",      "7099000.5"};
    for (const char* f : frequencies) rows += std::string("(") + f + ", 'S" + f + "', '0000-2400', 'F', 'Eu'),";
    // This last group ends the statement with ';' after the trailing comma left by the loop.
    rows += "(7101000, 'O''Brien 100%', 't', 'E', 'Eu'),"
            "(7101500, 'abc_def', 't', 'E', 'Eu'),"
            "(7101600, 'Radio 7100,5', 't', 'E', 'Eu'),"
            "(7101700, 'Radio 7100 kHz', 't', 'E', 'Eu');";
    sql(rows);
  }
};

TEST_F(EibiWindowTest, NearWindowIsTwoKilohertzInclusive) {
  // 1000 - 2000 would fall below zero: 0 is returned, -1 is not, and 3000 is the upper edge.
  EXPECT_THAT(frequencies(eibi_near(1000)), ElementsAre(0, 1000, 3000));
  // The window is 7098000 to 7102000, both ends included; 7097999 and 7102001 fall just outside.
  EXPECT_THAT(frequencies(eibi_near(7100000)), ElementsAre(7098000, 7100000, 7101000, 7101500, 7101600, 7101700, 7102000));
  // The stored half-hertz row sits in the window but does not map.
  EXPECT_THAT(frequencies(eibi_near(7099000)), ElementsAre(7097999, 7098000, 7100000, 7101000));
  auto station = eibi_near(1000).at(1);
  EXPECT_EQ(station.station, "S1000");
  EXPECT_EQ(station.time, "0000-2400");
  EXPECT_EQ(station.language, "F");
  EXPECT_EQ(station.target, "Eu");
  // The saturated upper bound cannot be bound.
  EXPECT_THAT(eibi_near(std::numeric_limits<std::uint64_t>::max()), IsEmpty());
}

struct SearchCase {
  const char* text;
  std::uint64_t current;
  std::vector<std::uint64_t> expected;
};

TEST_F(EibiWindowTest, SearchWindowsAndNameSearch) {
  const std::vector<std::uint64_t> around_7100 = {7090000, 7097999, 7098000, 7100000, 7101000, 7101500,
                                                  7101600, 7101700, 7102000, 7102001, 7110000};
  // The empty text takes 6998000 ± 100000, so 7098000 is the upper edge, and whitespace counts as
  // empty. "7100" gives 7090000 to 7110000, while "7100.001" gives 7100001 ± 10000, which drops
  // 7090000 and adds 7110001. "-5" gives 0 to 10000 whatever the current frequency. A leading
  // space makes " 7100" a name search, and "o'brien" matches regardless of case.
  const std::vector<SearchCase> cases = {
      // Empty text: current frequency ± 100 kHz.
      {"", 6998000, {7090000, 7097999, 7098000}},
      {"  \t", 3000, {0, 1000, 3000, 3001, 10000, 10001}},
      // A kHz number: ± 10 kHz.
      {"7100", 0, around_7100},
      {"+7.1E3", 0, around_7100},
      {"7100.001", 0, {7097999, 7098000, 7100000, 7101000, 7101500, 7101600, 7101700, 7102000, 7102001, 7110000, 7110001}},
      {"-5", 7100000, {0, 1000, 3000, 3001, 10000}},
      {"inf", 0, {}},
      // Not numbers: station names holding that exact text.
      {"7100,5", 0, {7101600}},
      {" 7100", 0, {7101600, 7101700}},
      {"7100 kHz", 0, {7101700}},
      {"o'brien", 0, {7101000}},
      {"100%", 0, {1000, 10000, 10001, 7100000, 7101000, 7101600, 7101700, 7110000, 7110001}},  // % is a wildcard
      {"c_d", 0, {7101500}},
      {"'; DROP TABLE eibi; --", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    EXPECT_THAT(frequencies(search_eibi(c.text, c.current)), ElementsAreArray(c.expected));
  }
  // The quoted SQL text changed nothing: all 20 rows are still there.
  EXPECT_EQ(count("eibi"), 20);
}

TEST_F(EibiWindowTest, PercentAloneGivesTheFirstFiftyByFrequency) {
  sql("DELETE FROM eibi WHERE typeof(frequency) <> 'integer' OR frequency < 0;");  // 18 rows left
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
      "INSERT INTO eibi (frequency, station, time, language, target) "
      "SELECT 20000000 + i, 'Bulk ' || i, 't', 'E', 'Eu' FROM n;");
  auto all = search_eibi("%", 0);
  ASSERT_EQ(all.size(), 50u);
  EXPECT_EQ(all.front().frequency, 0u);
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1].frequency, all[i].frequency);
  // The 18 kept rows all lie below 20000000, so the other 32 results are Bulk 1 to Bulk 32, and
  // the last is 20000000 + 32.
  EXPECT_EQ(all.back().frequency, 20000000u + 50 - 18);
}

TEST_F(StoreTest, SettingsUpsertReplacesAndEmptyListWritesNothing) {
  init_db();
  ASSERT_TRUE(upsert_settings({{"port_name", "/dev/ttyUSB0"}, {"baud_rate", "115200"}}));
  // Within one call the later duplicate wins, so 'theme' ends up as 2.
  ASSERT_TRUE(upsert_settings({{"port_name", "COM7"}, {"theme", "1"}, {"theme", "2"}}));
  ASSERT_TRUE(upsert_settings({}));
  // A blob value is left out by load_settings, as the expected map shows.
  sql("INSERT INTO settings (key, value) VALUES ('blob', X'00');");

  SettingsMap expected = {{"port_name", "COM7"}, {"baud_rate", "115200"}, {"theme", "2"}};
  EXPECT_EQ(load_settings(), expected);
}

TEST_F(StoreTest, SettingsUpsertFailsWholeWhileAnotherConnectionHoldsTheWriteLock) {
  init_db();
  ASSERT_TRUE(upsert_settings({{"frequency", "7100000"}}));

  auto holder = open_db();
  ASSERT_TRUE(holder);
  ASSERT_TRUE(exec(*holder, "BEGIN IMMEDIATE"));
  // The holder's reserved lock makes this upsert fail once the busy time-out runs out.
  auto result = upsert_settings({{"a", "1"}, {"frequency", "14200000"}});
  ASSERT_TRUE(exec(*holder, "COMMIT"));

  ASSERT_FALSE(result);
  EXPECT_THAT(result.error(), ::testing::HasSubstr("locked"));
  // Neither pair was written: 'a' is absent and frequency keeps its old value.
  EXPECT_EQ(load_settings(), (SettingsMap{{"frequency", "7100000"}}));
}

// A fake clock whose sleeps let the lock go once enough time has passed on it.
class ReleasingClock final : public Clock {
 public:
  // The release point is measured from the fake clock's start, so the first sleep that reaches 300
  // ms lets the lock go.
  ReleasingClock(HeldDatabaseLock& lock, ClockDuration after) : lock_(lock), release_at_(fake_.now() + after) {}
  Instant now() override { return fake_.now(); }
  void sleep_for(ClockDuration d) override {
    fake_.advance(d);
    if (fake_.now() >= release_at_) lock_.release();
  }

 private:
  FakeClock fake_;
  HeldDatabaseLock& lock_;
  Instant release_at_;
};

TEST_F(StoreTest, UnderOneSharedLockWaitEveryConnectionWaitsTheBusyTimeOutOnceInAll) {
  using namespace std::chrono_literals;
  init_db();
  ASSERT_TRUE(upsert_settings({{"frequency", "7100000"}}));
  HeldDatabaseLock lock;
  FakeClock clock;
  const Instant start = clock.now();
  {
    SharedLockWait wait(clock, 5000ms);
    EXPECT_FALSE(load_settings_or_error());
    // The first blocked call spends the whole 5000 ms budget on the fake clock.
    EXPECT_EQ(clock.now() - start, 5000ms);
    EXPECT_TRUE(wait.ran_out());
    for (int i = 0; i < 5; ++i) {
      // Read functions give empty results rather than errors while the lock is held.
      EXPECT_THAT(load_memories(), IsEmpty());
      EXPECT_THAT(eibi_near(7'100'000), IsEmpty());
      EXPECT_FALSE(upsert_settings({{"frequency", "14200000"}}));
    }
    EXPECT_EQ(clock.now() - start, 5000ms) << "past the one wait, a locked database fails at once";
  }
  // The lock is released only after the shared wait's scope ends, and then a normal load works
  // again.
  lock.release();
  EXPECT_EQ(load_settings(), (SettingsMap{{"frequency", "7100000"}}));
}

TEST_F(StoreTest, ALockLetGoWithinTheSharedWaitIsWaitedFor) {
  using namespace std::chrono_literals;
  init_db();
  ASSERT_TRUE(upsert_settings({{"frequency", "7100000"}}));
  HeldDatabaseLock lock;
  ReleasingClock clock(lock, 300ms);
  const Instant start = clock.now();
  SharedLockWait wait(clock, 5000ms);
  // The load retries through fake sleeps until the lock is released at 300 ms, and then succeeds.
  EXPECT_EQ(load_settings(), (SettingsMap{{"frequency", "7100000"}}));
  EXPECT_FALSE(wait.ran_out());
  EXPECT_GE(clock.now() - start, 300ms);
  // The sleep that crossed 300 ms ended before 500 ms, so the wait resumes soon after the release
  // instead of using up the budget.
  EXPECT_LT(clock.now() - start, 500ms);
}

TEST_F(StoreTest, NoDatabaseGivesEmptyResults) {
  // A directory with the database's name makes every entry point below fail or return nothing.
  std::filesystem::create_directory("memories.db");  // cannot be opened as a file
  EXPECT_FALSE(open_db());
  EXPECT_THAT(init_db(), IsEmpty());
  EXPECT_THAT(search_eibi("", 7100000), IsEmpty());
  EXPECT_TRUE(load_settings().empty());
  EXPECT_FALSE(load_settings_or_error());
  EXPECT_FALSE(upsert_settings({{"a", "1"}}));
}

}  // namespace
