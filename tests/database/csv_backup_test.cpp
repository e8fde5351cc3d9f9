// The CSV backups: quoting and splitting, the line readers, round trips of the
// three tables through their files, the failures that must change nothing, an
// import that meets a held write lock, and the real schedule end to end.
#include "database/csv_backup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "database/csv_format.hpp"
#include "database/eibi_download.hpp"
#include "database/store.hpp"
#ifndef _WIN32
#include "support/local_http_server.hpp"
#endif
#include "support/temp_dir.hpp"

// Readable failures.
void PrintTo(const EibiStation& s, std::ostream* os) {
  *os << s.frequency << ";" << s.station << ";" << s.time << ";" << s.language << ";" << s.target;
}
// Mode, filter and preamp are cast to int so that a failure shows their numbers rather than raw
// characters; gtest uses these PrintTo overloads for the two types.
void PrintTo(const Memory& m, std::ostream* os) {
  *os << m.category << ";" << m.name << ";" << m.frequency << ";" << int(m.mode) << ";" << m.is_data << ";"
      << int(m.filter) << ";" << int(m.preamp);
}

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// --- Text layer ---------------------------------------------------------------

struct SplitCase {
  // Printed beside a failing case, since all the cases share one loop.
  const char* name;
  std::string line;
  std::vector<std::string> fields;
};

TEST(CsvText, SplitsLinesAsTheQuotingRulesSay) {
  // A quote only toggles a quoted state wherever it falls, a doubled quote inside that state
  // yields one quote, and only the end of the line closes an open quote: "ab"cd reads as abcd, and
  // a;"b;c as a and b;c.
  const SplitCase cases[] = {
      {"empty line", "", {""}},
      {"plain", "a;b;c", {"a", "b", "c"}},
      {"empty fields", ";;", {"", "", ""}},
      {"trailing separator", "a;", {"a", ""}},
      {"nothing trimmed", " a ; b", {" a ", " b"}},
      {"semicolon inside quotes", "\"a;b\";c", {"a;b", "c"}},
      {"doubled quote inside", "\"say \"\"hi\"\"\";x", {"say \"hi\"", "x"}},
      {"empty quoted field", "\"\";x", {"", "x"}},
      {"quote doubled at the start", "\"\"\"\"", {"\""}},
      {"text after closing quote joins", "\"ab\"cd;e", {"abcd", "e"}},
      {"quote opened mid-field", "ab\"c;d\"e", {"abc;de"}},
      {"quote left open runs to the end", "a;\"b;c", {"a", "b;c"}},
      {"lone quote at the end", "a;\"", {"a", ""}},
      {"CR kept inside a field", "a\rb;c", {"a\rb", "c"}},
      {"CR before the end kept", "a;b\r", {"a", "b\r"}},
      {"LF is an ordinary character", "a\nb;c", {"a\nb", "c"}},
      {"UTF-8 untouched", "📻 Radio;Fréq", {"📻 Radio", "Fréq"}},
  };
  for (const auto& c : cases) EXPECT_EQ(csv_split(c.line), c.fields) << c.name;
}

TEST(CsvText, EscapesOnlyWhatNeedsQuotesAndSplitGivesItBack) {
  // Only a field holding a separator, a quote, a CR or an LF gets quotes; spaces, empty text and
  // UTF-8 stay bare.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},          {"", ""},
      {" spaced ", " spaced "},    {"a;b", "\"a;b\""},
      {"say \"x\"", "\"say \"\"x\"\"\""}, {"\"", "\"\"\"\""},
      {"cr\r", "\"cr\r\""},        {"lf\n", "\"lf\n\""},
      {"Fréq 📻", "Fréq 📻"},
  };
  for (const auto& [field, escaped] : cases) {
    EXPECT_EQ(csv_escape(field), escaped) << field;
    // Two escaped copies joined by a separator must split back into two equal fields, so a
    // separator or quote inside an escaped field never spills into the next one.
    EXPECT_EQ(csv_split(csv_escape(field) + ";" + csv_escape(field)), (std::vector<std::string>{field, field})) << field;
  }
}

TEST(CsvText, BodyLinesSkipTheHeaderAndOneCrBeforeEachLf) {
  // The first line is always dropped as the header, one CR just before each LF is removed, and
  // text after the last LF is kept even when empty: "header" followed by an LF gives one empty
  // line, while "header" alone gives none.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {"header", {}},
      {"header\n", {""}},
      {"h\r\na\r\nb\r\n", {"a", "b", ""}},
      {"h\na\r\r\nb", {"a\r", "b"}},
      {"h\na\rb\nlast\r", {"a\rb", "last\r"}},
      {"first record\nsecond", {"second"}},
  };
  for (const auto& [text, lines] : cases) {
    // Copied into a vector so that it compares with the expected list whatever range type the
    // reader returns.
    auto got = csv_body_lines(text);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), lines) << text;
  }
}

TEST(CsvText, LineReadersTakeTheirFieldsAndDefaults) {
  // Fields after the value are ignored; a line with a single field has no value and gives nothing.
  EXPECT_EQ(read_settings_csv_line("port_name;COM7;extra"), (std::pair<std::string, std::string>{"port_name", "COM7"}));
  EXPECT_EQ(read_settings_csv_line("lonely"), std::nullopt);

  struct MemoryCase {
    std::string line;
    std::optional<MemoryCsvRow> row;
  };
  // After the four required fields, is_data, filter and preamp default to 0, 1 and 0. A leading +
  // is accepted, but a leading space, text or an out-of-range value falls back to the default:
  // 2^64 as frequency gives 0, 2^31 as is_data gives 0, 256 or -1 as filter gives 1, and 300 as
  // preamp gives 0.
  const MemoryCase memories[] = {
      {"Cat;Nom;7100000;LSB;1;2;1", MemoryCsvRow{"Cat", "Nom", 7100000, "LSB", 1, 2, 1}},
      {"Cat;Nom;7100000;USB", MemoryCsvRow{"Cat", "Nom", 7100000, "USB", 0, 1, 0}},
      {"Cat;Nom; 7100000;AM;x;-1;300", MemoryCsvRow{"Cat", "Nom", 0, "AM", 0, 1, 0}},
      {"Cat;Nom;+7100000;SSTV;-7;+255;+2;more", MemoryCsvRow{"Cat", "Nom", 7100000, "SSTV", -7, 255, 2}},
      {"Cat;Nom;18446744073709551615;FM;2147483647", MemoryCsvRow{"Cat", "Nom", 18446744073709551615u, "FM", 2147483647, 1, 0}},
      {"Cat;Nom;18446744073709551616;FM;2147483648;256", MemoryCsvRow{"Cat", "Nom", 0, "FM", 0, 1, 0}},
      {"Cat;Nom;;CW;-2147483648", MemoryCsvRow{"Cat", "Nom", 0, "CW", -2147483647 - 1, 1, 0}},
      {"Cat;Nom;7100000", std::nullopt},
  };
  for (const auto& c : memories) EXPECT_EQ(read_memory_csv_line(c.line), c.row) << c.line;

  // A quoted target keeps its semicolon, a frequency that is not a number reads as 0, and four
  // fields are too few.
  EXPECT_EQ(read_eibi_csv_line("6070000;Channel 292;0000-2400;G;\"Eu;W\";x"),
            (EibiStation{6070000, "Channel 292", "0000-2400", "G", "Eu;W"}));
  EXPECT_EQ(read_eibi_csv_line("abc;S;T;L;G"), (EibiStation{0, "S", "T", "L", "G"}));
  EXPECT_EQ(read_eibi_csv_line("1;2;3;4"), std::nullopt);
}

// --- Files and tables -------------------------------------------------------------

class CsvBackup : public ::testing::Test {
 protected:
  void SetUp() override { init_db(); }

  // Binary mode writes the bytes as given, with no newline translation on Windows, so the CR and
  // LF cases mean the same on every platform.
  static void write_file(const std::string& name, std::string_view bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string file_text(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Empties the table first. The statement is reset before each reuse, and the && chain stops at
  // the first failing bind and fails the assertion, which returns from this helper only.
  static void put_eibi(const std::vector<EibiStation>& rows) {
    auto db = open_db();
    ASSERT_TRUE(exec(*db, "DELETE FROM eibi"));
    auto st = Statement::prepare(*db, "INSERT INTO eibi (frequency, station, time, language, target) VALUES (?1, ?2, ?3, ?4, ?5)");
    for (const auto& r : rows) {
      st->reset();
      ASSERT_TRUE(st->bind_u64(1, r.frequency) && st->bind_text(2, r.station) && st->bind_text(3, r.time) &&
                  st->bind_text(4, r.language) && st->bind_text(5, r.target) && st->execute());
    }
  }
  static void put_memories(const std::vector<Memory>& rows) {
    auto db = open_db();
    ASSERT_TRUE(exec(*db, "DELETE FROM memories"));
    for (const auto& m : rows) ASSERT_TRUE(insert_memory(*db, MemoryValues::of(m)));
  }
  // The schedule in table order, as the export reads it.
  static std::vector<EibiStation> eibi_rows() {
    std::vector<EibiStation> out;
    auto db = open_db();
    auto st = Statement::prepare(*db, "SELECT frequency, station, time, language, target FROM eibi ORDER BY id");
    while (st->step().value_or(false)) out.push_back(eibi_station_from_row(*st).value());
    return out;
  }
  // Ids are zeroed and the list is sorted by category, frequency and name, so two loads compare
  // equal whatever ids the inserts assigned.
  static std::vector<Memory> memories_without_ids() {
    auto list = load_memories();
    for (auto& m : list) m.id = 0;
    std::sort(list.begin(), list.end(), [](const Memory& a, const Memory& b) {
      return std::tie(a.category, a.frequency, a.name) < std::tie(b.category, b.frequency, b.name);
    });
    return list;
  }

  std::string random_text(std::size_t max_pieces = 12) {
    // The pieces stress the quoting: separators, single and doubled quotes, CR, tab and multibyte
    // UTF-8. LF is left out because an import cuts a field at it. Since 0 to max_pieces pieces are
    // drawn, empty texts come up too.
    static const std::vector<std::string> pieces = {"a", "Z", "0", " ", ";", "\"", "\"\"", "\r", "é", "€", "📻", "\t", "'", ","};
    std::string out;
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, max_pieces)(rng);
    for (std::size_t i = 0; i < n; ++i) out += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    return out;
  }

  TempDir dir;
  // A fixed seed draws the same data on every run, so a failing round can be replayed.
  std::mt19937_64 rng{20260329};
};

TEST_F(CsvBackup, EveryTableComesBackFromItsFile) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    SettingsPairs settings;
    SettingsMap expected_settings;
    std::vector<EibiStation> stations;
    std::vector<Memory> memories;
    for (int i = 0; i < 30; ++i) {
      // The #index suffix keeps the 30 keys distinct even when two random parts match, since a
      // later pair with the same key would replace the earlier one.
      std::string key = random_text() + "#" + std::to_string(i);
      std::string value = random_text();
      settings.emplace_back(key, value);
      expected_settings[key] = value;
      // Shifting right by one keeps the frequency below 2^63, within SQLite's signed 64-bit
      // integers; a larger value would cause its line to be left out.
      stations.push_back({rng() >> 1, random_text(), random_text(), random_text(), random_text()});
      const std::uint8_t modes[] = {0, 1, 2, 3, 5};
      memories.push_back({0, random_text(), random_text(), rng() >> 1, modes[rng() % 5], rng() % 2 == 0,
                          static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())});
    }
    {
      auto db = open_db();
      ASSERT_TRUE(exec(*db, "DELETE FROM settings"));
    }
    ASSERT_TRUE(upsert_settings(settings));
    put_eibi(stations);
    put_memories(memories);
    // The memories are compared with what the table held before the export, not with the drawn
    // values.
    const auto stored_memories = memories_without_ids();

    ASSERT_TRUE(export_settings_csv("s.csv"));
    ASSERT_EQ(export_eibi_csv("e.csv"), stations.size());
    ASSERT_TRUE(export_memories_csv("m.csv"));
    {
      auto db = open_db();
      // With every table empty, anything the checks below find can only have come from the three
      // files.
      ASSERT_TRUE(exec(*db, "DELETE FROM settings; DELETE FROM memories; DELETE FROM eibi;"));
      ASSERT_TRUE(exec(*db, "DELETE FROM memories"));
      ASSERT_TRUE(exec(*db, "DELETE FROM eibi"));
    }
    auto settings_import = import_settings_csv("s.csv");
    ASSERT_TRUE(settings_import);
    // Each of the 30 distinct keys must be written, with no failure recorded.
    EXPECT_EQ(settings_import->written_keys.size(), settings.size());
    EXPECT_EQ(settings_import->first_failure, std::nullopt);
    EXPECT_EQ(import_eibi_csv("e.csv"), stations.size());
    EXPECT_EQ(import_memories_csv("m.csv"), memories.size());

    EXPECT_EQ(load_settings(), expected_settings);
    EXPECT_EQ(eibi_rows(), stations);
    EXPECT_EQ(memories_without_ids(), stored_memories);
  }
}

TEST_F(CsvBackup, FilesHaveTheirHeaderAndPlainLines) {
  // The category and the name need quotes because of their separator and quotes; mode 0 comes out
  // as LSB and true as 1.
  put_memories({{0, "Cat;1", "Nom \"A\"", 7074000, 0, true, 2, 1}});
  put_eibi({{6070000, "Channel 292", "0000-2400", "G", "Eu"}});
  ASSERT_TRUE(export_memories_csv("m.csv"));
  ASSERT_TRUE(export_eibi_csv("e.csv"));
  EXPECT_EQ(file_text("m.csv"), "category;name;frequency;mode;is_data;filter;preamp\n"
                                "\"Cat;1\";\"Nom \"\"A\"\"\";7074000;LSB;1;2;1\n");
  EXPECT_EQ(file_text("e.csv"), "frequency;station;time;language;target\n6070000;Channel 292;0000-2400;G;Eu\n");
  // A field holding a line break is quoted but cut at the LF on import.
  put_memories({{0, "Cat", "deux\nlignes", 7074000, 1, false, 1, 0}});
  ASSERT_TRUE(export_memories_csv("m.csv"));
  EXPECT_THAT(file_text("m.csv"), HasSubstr("Cat;\"deux\nlignes\";7074000;USB;0;1;0\n"));
  // Cut at the LF, the record becomes two lines. In each, an unclosed quote runs to the line's
  // end, leaving two fields in the first and one in the second. Both are fewer than the four
  // required, so no row is imported.
  EXPECT_EQ(import_memories_csv("m.csv"), 0u);
}

TEST_F(CsvBackup, TheFirstLineIsAlwaysTheHeader) {
  write_file("m.csv", "Cat;Premier;7000000;LSB;0;1;0\nCat;Second;7100000;USB;0;1;0\n");
  // The first record sits where the header belongs and is dropped, so only the second one is
  // imported.
  EXPECT_EQ(import_memories_csv("m.csv"), 1u);
  ASSERT_EQ(load_memories().size(), 1u);
  EXPECT_EQ(load_memories()[0].name, "Second");

  // Only the header: the table is emptied; the start-up reading seeds it again.
  write_file("m.csv", std::string(memories_csv_header));
  EXPECT_EQ(import_memories_csv("m.csv"), 0u);
  EXPECT_TRUE(load_memories().empty());
  EXPECT_EQ(init_db().size(), 23u);

  put_eibi({{1, "a", "b", "c", "d"}});
  write_file("e.csv", std::string(eibi_csv_header));
  // A header-only schedule file empties the table just as the memories file did.
  EXPECT_EQ(import_eibi_csv("e.csv"), 0u);
  EXPECT_TRUE(eibi_rows().empty());
}

TEST_F(CsvBackup, AFileThatCannotBeReadChangesNothing) {
  put_memories({{0, "Cat", "Gardée", 7074000, 1, false, 1, 0}});
  put_eibi({{6070000, "Gardée", "0000-2400", "G", "Eu"}});
  ASSERT_TRUE(upsert_settings({{"port_name", "COM9"}}));
  const auto memories = memories_without_ids();
  const auto stations = eibi_rows();
  const auto settings = load_settings();

  std::filesystem::create_directory("a_folder.csv");
  // Each line would suit one of the three readers, but the lone 0xE9 bytes are not valid UTF-8, so
  // every import refuses the whole file.
  write_file("latin1.csv", "h\nCat;Fr\xe9q;7000000;USB\nport_name;COM\xe9\n1;\xe9;b;c;d\n");
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"missing.csv", "No such file or directory"},
#ifdef _WIN32
      {"a_folder.csv", "Permission denied"},  // what the C runtime says of a folder there
#else
      {"a_folder.csv", "Is a directory"},
#endif
      {"latin1.csv", "le fichier n'est pas du texte UTF-8 valide"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(import_memories_csv(c.path).error(), c.message) << c.path;
    EXPECT_EQ(import_eibi_csv(c.path).error(), c.message) << c.path;
    EXPECT_EQ(import_settings_csv(c.path).error(), c.message) << c.path;
  }
  // The tables must match what they held before the nine failed imports.
  EXPECT_EQ(memories_without_ids(), memories);
  EXPECT_EQ(eibi_rows(), stations);
  EXPECT_EQ(load_settings(), settings);
  EXPECT_EQ(csv_error_text("No such file or directory"), "Erreur : No such file or directory");
}

// The busy time-out shortened for one test, the usual one back afterwards.
class ShortBusyTimeout {
 public:
  // The old time-out is saved before the new one is set and is put back in the destructor, which
  // also runs when a fatal assertion ends the test early.
  explicit ShortBusyTimeout(std::chrono::milliseconds t) : old_(busy_timeout()) { set_busy_timeout(t); }
  ~ShortBusyTimeout() { set_busy_timeout(old_); }

 private:
  std::chrono::milliseconds old_;
};

// The three exports, each giving its error text or nothing.
struct ExportCase {
  const char* name;
  // Success maps to nullopt and failure to the error text, so exports with different result types
  // can share one loop.
  std::function<std::optional<std::string>(const std::string&)> run;
};
const ExportCase export_cases[] = {
    {"settings", [](const std::string& p) { auto r = export_settings_csv(p); return r ? std::nullopt : std::optional(r.error()); }},
    {"memories", [](const std::string& p) { auto r = export_memories_csv(p); return r ? std::nullopt : std::optional(r.error()); }},
    {"schedule", [](const std::string& p) { auto r = export_eibi_csv(p); return r ? std::nullopt : std::optional(r.error()); }},
};

#ifndef _WIN32  // file size limits, pipes and links as Linux has them
// Files can grow to at most this many bytes while it lives; the signal that
// would end the process is ignored, so a write beyond fails with EFBIG.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered; the hard limit is untouched, and the old soft limit is kept in
  // old_ for the destructor to restore. SIGXFSZ is ignored first, so no write can end the process
  // once the limit is in place.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(CsvBackup, AnExportThatCannotWriteSaysWhyAndKeepsThePreviousFile) {
  ASSERT_TRUE(upsert_settings({{"port_name", "COM9"}}));
  put_eibi({{6070000, "Channel 292", "0000-2400", "G", "Eu"}, {7000000, "Autre", "0000-2400", "G", "Eu"}});
  const std::string previous = "previous backup\n";
  // The pipe and the folder are made once and reused by all three exports.
  mkfifo("a_pipe.csv", 0600);
  std::filesystem::create_directory("a_folder.csv");
  for (const auto& c : export_cases) {
    SCOPED_TRACE(c.name);
    // Each export returns the C library's text for the failure: first a folder missing on the way,
    // then a folder where the file should be.
    EXPECT_EQ(c.run("no/such/dir.csv"), "No such file or directory");
    EXPECT_EQ(c.run("a_folder.csv"), "Is a directory");
    // Renamed over, a pipe or a device would become a plain file.
    EXPECT_EQ(c.run("a_pipe.csv"), "a_pipe.csv n'est pas un fichier ordinaire.");
    EXPECT_TRUE(std::filesystem::is_fifo("a_pipe.csv"));

    // A disk that fills up midway: the previous backup stays whole, no leftover beside it.
    write_file("full.csv", previous);
    {
      auto keep = open_db();  // the export's connection is not the last: no checkpoint on its close
      // All three exports must fail under 20 bytes, so each new content breaks off partway, while
      // the previous backup of 16 bytes is not written to.
      FileSizeLimit limit(20);
      EXPECT_EQ(c.run("full.csv"), "File too large");
    }
    EXPECT_EQ(file_text("full.csv"), previous);
    // The temporary file written beside the target must be gone after the failure.
    EXPECT_FALSE(std::filesystem::exists("full.csv.tmp"));
  }
}

// The link stays a link, and the file it points at receives the new content, header first.
TEST_F(CsvBackup, AnExportThroughALinkReplacesTheFileItNames) {
  std::filesystem::create_directory("elsewhere");
  write_file("elsewhere/real.csv", "old\n");
  std::filesystem::create_symlink("elsewhere/real.csv", "link.csv");
  ASSERT_TRUE(export_memories_csv("link.csv"));
  EXPECT_TRUE(std::filesystem::is_symlink("link.csv"));
  EXPECT_THAT(file_text("elsewhere/real.csv"), StartsWith(std::string(memories_csv_header)));
}

#endif  // _WIN32

// A program holding "memories.db" with an exclusive lock in rollback-journal
// mode (a database browser left open on it): no table can be read.

TEST_F(CsvBackup, AnExportFromATableThatCannotBeReadKeepsThePreviousFile) {
  const std::string previous = "previous backup\n";
  // 100 ms keeps each of the three waits on the lock short.
  ShortBusyTimeout timeout(std::chrono::milliseconds(100));
  auto holder = open_db();
  ASSERT_TRUE(holder);
  // In rollback-journal mode an exclusive transaction also keeps readers out; in WAL mode readers
  // could still read.
  ASSERT_TRUE(exec(*holder, "PRAGMA journal_mode = DELETE"));
  ASSERT_TRUE(exec(*holder, "BEGIN EXCLUSIVE"));
  for (const auto& c : export_cases) {
    SCOPED_TRACE(c.name);
    write_file("backup.csv", previous);
    const auto error = c.run("backup.csv");
    ASSERT_TRUE(error);
    EXPECT_THAT(*error, StartsWith("database is locked"));
    EXPECT_EQ(file_text("backup.csv"), previous);
  }
  // Committing releases the lock before the fixture uses the database again.
  ASSERT_TRUE(exec(*holder, "COMMIT"));
}

TEST_F(CsvBackup, BadValuesSkipTheirLineOnly) {
  // A frequency beyond SQLite's integers cannot be stored: that line alone is left out.
  write_file("e.csv", "h\n9223372036854775808;Trop;b;c;d\n7000000;Bonne;b;c;d\ncourte;ligne\n");
  // 9223372036854775808 is 2^63, one past the largest SQLite integer, and courte;ligne has too few
  // fields, so only the middle line counts.
  EXPECT_EQ(import_eibi_csv("e.csv"), 1u);
  EXPECT_THAT(eibi_rows(), ElementsAre(EibiStation{7000000, "Bonne", "b", "c", "d"}));
  // Stored as read: an unknown mode reads back as AM, is_data 7 reads back as off.
  write_file("m.csv", "h\nCat;Nom;7000000;SSTV;7;4;3\n");
  EXPECT_EQ(import_memories_csv("m.csv"), 1u);
  auto db = open_db();
  // Reading the raw columns shows that the import stored the text and the number unchanged; only
  // load_memories maps them.
  auto st = Statement::prepare(*db, "SELECT mode, is_data, filter, preamp FROM memories");
  ASSERT_TRUE(st->step().value_or(false));
  EXPECT_EQ(st->text(0), "SSTV");
  EXPECT_EQ(st->integer(1), 7);
  EXPECT_EQ(load_memories().at(0).mode, 2);
  EXPECT_FALSE(load_memories().at(0).is_data);
}

// The database refuses a statement inside the import (a trigger, as another
// program's schema or a full disk would): the whole import is undone.
TEST_F(CsvBackup, AnImportWhoseDeleteOrInsertFailsChangesNothing) {
  put_memories({{0, "Cat", "Gardée", 7074000, 1, false, 1, 0}});
  put_eibi({{6070000, "Gardée", "0000-2400", "G", "Eu"}});
  write_file("m.csv", "h\nCat;Nouvelle;7000000;USB\nCat;Refusée;7100000;USB\n");
  write_file("e.csv", "h\n7000000;Nouvelle;b;c;d\n7100000;Refusée;b;c;d\n");
  const auto memories = memories_without_ids();
  const auto stations = eibi_rows();
  struct Case {
    const char* name;
    const char* trigger;
    std::function<Result<std::size_t>()> import;
  };
  // The insert triggers fire only on the second row, after the first insert has gone in, so the
  // rollback must undo an insert as well as the delete.
  const Case cases[] = {
      {"memories delete", "CREATE TRIGGER t BEFORE DELETE ON memories BEGIN SELECT RAISE(ABORT, 'suppression refusée'); END",
       [] { return import_memories_csv("m.csv"); }},
      {"memories insert",
       "CREATE TRIGGER t BEFORE INSERT ON memories WHEN NEW.name = 'Refusée' BEGIN SELECT RAISE(ABORT, 'ajout refusé'); END",
       [] { return import_memories_csv("m.csv"); }},
      {"schedule delete", "CREATE TRIGGER t BEFORE DELETE ON eibi BEGIN SELECT RAISE(ABORT, 'suppression refusée'); END",
       [] { return import_eibi_csv("e.csv"); }},
      {"schedule insert",
       "CREATE TRIGGER t BEFORE INSERT ON eibi WHEN NEW.station = 'Refusée' BEGIN SELECT RAISE(ABORT, 'ajout refusé'); END",
       [] { return import_eibi_csv("e.csv"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto db = open_db();
    ASSERT_TRUE(exec(*db, c.trigger));
    const auto outcome = c.import();
    // The trigger is dropped before any assertion can leave the loop, so the next case can create
    // its own t.
    ASSERT_TRUE(exec(*db, "DROP TRIGGER t"));
    ASSERT_FALSE(outcome);
    // "refus" matches both trigger messages, so the error carries the database's own text.
    EXPECT_THAT(outcome.error(), HasSubstr("refus"));
    EXPECT_EQ(memories_without_ids(), memories);
    EXPECT_EQ(eibi_rows(), stations);
  }
}

// Another connection holds the write lock, as a schedule download does.
class WriteLockHolder {
 public:
  // BEGIN IMMEDIATE takes the write lock, the DELETE makes the transaction a writing one, and the
  // thread commits after hold_for, which releases the lock.
  explicit WriteLockHolder(std::chrono::milliseconds hold_for) {
    db_ = open_db().value();
    EXPECT_TRUE(exec(db_, "BEGIN IMMEDIATE"));
    EXPECT_TRUE(exec(db_, "DELETE FROM eibi WHERE frequency = 1"));
    thread_ = std::thread([this, hold_for] {
      std::this_thread::sleep_for(hold_for);
      (void)exec(db_, "COMMIT");
    });
  }
  // Joining waits for the commit, so db_ is not destroyed while the thread still uses it.
  ~WriteLockHolder() { thread_.join(); }

 private:
  DbConnection db_;
  std::thread thread_;
};

TEST_F(CsvBackup, AnImportWaitsForTheWriteLockThenReports) {
  put_eibi({{6070000, "Ancienne", "0000-2400", "G", "Eu"}});
  write_file("e.csv", "h\n7000000;Nouvelle;b;c;d\n");
  write_file("s.csv", "h\nport_name;COM7\n");
  const auto before = eibi_rows();
  const auto settings_before = load_settings();
  ShortBusyTimeout timeout(std::chrono::milliseconds(1000));
  struct Case {
    const char* name;
    std::function<std::optional<std::string>()> import;
  };
  const Case cases[] = {
      {"schedule", [] { auto r = import_eibi_csv("e.csv"); return r ? std::nullopt : std::optional(r.error()); }},
      {"settings", [] { auto r = import_settings_csv("s.csv"); return r ? std::nullopt : std::optional(r.error()); }},
  };
  for (const auto& c : cases) {
    // Held for 1800 ms against a 1000 ms time-out, the lock outlasts the wait, so the import must
    // give up after about a second; 950 ms leaves room for timer slack.
    WriteLockHolder holder(std::chrono::milliseconds(1800));
    const auto start = std::chrono::steady_clock::now();
    const auto error = c.import();
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(error) << c.name;
    EXPECT_THAT(*error, StartsWith("database is locked")) << c.name;
    EXPECT_GE(waited, std::chrono::milliseconds(950)) << c.name;
  }
  // Neither refused import changed the schedule or the settings.
  EXPECT_EQ(eibi_rows(), before);
  EXPECT_EQ(load_settings(), settings_before);

  // A lock let go within the time-out is waited for.
  {
    // 300 ms is well within the 1000 ms time-out, so the import gets the lock and writes its one
    // row.
    WriteLockHolder holder(std::chrono::milliseconds(300));
    EXPECT_EQ(import_eibi_csv("e.csv"), 1u);
  }
  EXPECT_THAT(eibi_rows(), ElementsAre(EibiStation{7000000, "Nouvelle", "b", "c", "d"}));
}

// The download needs the local HTTP server, which is POSIX only.
#ifndef _WIN32
TEST_F(CsvBackup, TheRealScheduleSurvivesDownloadExportAndImport) {
  std::ifstream in(std::string(STATION_SOURCE_DIR) + "/tests/database/data/sked-a25.csv", std::ios::binary);
  const std::string schedule{std::istreambuf_iterator<char>(in), {}};
  // The byte count confirms that the expected schedule file was read.
  ASSERT_EQ(schedule.size(), 533212u);
  LocalHttpServer server(LocalHttpServer::ok(schedule));
  auto [sender, receiver] = make_channel<std::string>();
  download_eibi(std::move(sender), [] {}, server.base_url());
  // Only the last progress message is kept, and it must report every row stored.
  std::string last;
  while (auto text = receiver.try_recv()) last = *text;
  EXPECT_EQ(last, "Succès ! 9750 stations enregistrées.");

  // The check below looks for 0xC3, the UTF-8 lead byte of the Latin-1 letters from À to ÿ.
  const auto downloaded = eibi_rows();
  ASSERT_EQ(downloaded.size(), 9750u);
  // Latin-1 became UTF-8 on the way in.
  EXPECT_TRUE(std::any_of(downloaded.begin(), downloaded.end(),
                          [](const EibiStation& s) { return s.station.find("\xC3") != std::string::npos; }));

  ASSERT_EQ(export_eibi_csv("eibi_backup.csv"), 9750u);
  // put_eibi with no rows just empties the table, so the import alone must restore all 9750 rows.
  put_eibi({});
  ASSERT_EQ(import_eibi_csv("eibi_backup.csv"), 9750u);
  EXPECT_EQ(eibi_rows(), downloaded);
}
#endif  // _WIN32

}  // namespace
