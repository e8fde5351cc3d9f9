/*
 * Tests download_eibi end to end: a LocalHttpServer serves a schedule body, the download runs on
 * its own thread with a channel sender and a repaint callback, and each test then checks the
 * status texts and the eibi table. Every test starts from init_db with a single old row written
 * into eibi, so failure cases can prove the table was left as it was by comparing it with
 * old_rows. run_download turns the channel traffic into a log in which each drained text comes
 * before a repaint mark, and with_repaints builds the log expected when every text got its own
 * repaint. Lock tests shorten the busy time-out and set it back to 5000 ms at their end.
 */
#include "database/eibi_download.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "database/store.hpp"
#include "support/local_http_server.hpp"
#include "support/temp_dir.hpp"

// Defined beside the CSV tests.
void PrintTo(const EibiStation& s, std::ostream* os);

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// These three strings are compared by exact value against the log, so any change to the download's
// texts must be mirrored here.
const std::string started = "Téléchargement de la base EiBi (A26)...";
const std::string importing = "Importation dans SQLite (Transaction)...";
// Not a text the download sends; it marks each point in the log where the repaint callback ran.
const std::string repaint_mark = "<repaint>";

class EibiDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init_db();
    // A single recognisable row, so a table equal to old_rows shows that nothing was imported and
    // nothing was deleted.
    old_rows = {{9999000, "Ancienne", "0000-2400", "F", "Eu"}};
    write_rows(old_rows);
  }

  // Uses its own connection and replaces the whole table; an ASSERT failing here only returns from
  // this helper, not from the test.
  static void write_rows(const std::vector<EibiStation>& rows) {
    auto db = open_db();
    ASSERT_TRUE(exec(*db, "DELETE FROM eibi"));
    for (const auto& r : rows) {
      auto st = Statement::prepare(*db, "INSERT INTO eibi (frequency, station, time, language, target) "
                                        "VALUES (?1, ?2, ?3, ?4, ?5)");
      // Placeholders ?1 to ?5 are bound in column order, with frequency as an unsigned 64-bit
      // value.
      ASSERT_TRUE(st->bind_u64(1, r.frequency) && st->bind_text(2, r.station) && st->bind_text(3, r.time) &&
                  st->bind_text(4, r.language) && st->bind_text(5, r.target) && st->execute());
    }
  }

  // Every row of the table, by frequency then insertion.
  static std::vector<EibiStation> table() {
    std::vector<EibiStation> out;
    auto db = open_db();
    // id breaks ties between equal frequencies, which is what gives the insertion order promised
    // above.
    auto st = Statement::prepare(*db, "SELECT frequency, station, time, language, target FROM eibi ORDER BY frequency, id");
    while (st->step().value_or(false)) out.push_back(eibi_station_from_row(*st).value());
    return out;
  }

  // Runs the thread body against base_url. Each repaint drains the channel
  // first, so the log shows every text followed by its repaint request.
  static std::vector<std::string> run_download(const std::string& base_url) {
    // The sender moves into the thread, and the receiver stays here; during the run only the
    // repaint callback, which runs on the download thread, reads it.
    auto [sender, receiver] = make_channel<std::string>();
    std::vector<std::string> log;
    auto repaint = [&log, &rx = receiver] {
      while (auto text = rx.try_recv()) log.push_back(*text);
      log.push_back(repaint_mark);
    };
    std::thread thread(
        [s = std::move(sender), repaint, base_url]() mutable { download_eibi(std::move(s), repaint, base_url); });
    thread.join();
    while (auto text = receiver.try_recv()) log.push_back("unrepainted: " + *text);
    EXPECT_EQ(receiver.try_recv().error(), RecvError::Closed);  // the thread let its sender go
    return log;
  }

  // For example, {a, b} gives a, mark, b, mark: the log of a download that repaints once after
  // each text.
  static std::vector<std::string> with_repaints(std::initializer_list<std::string> texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) {
      out.push_back(t);
      out.push_back(repaint_mark);
    }
    return out;
  }

  TempDir dir;
  std::vector<EibiStation> old_rows;
};

TEST_F(EibiDownloadTest, ImportsExactlyTheGoodLinesAndReplacesTheTable) {
  // Of these 13 lines only four are valid: a numeric kHz first field and at least seven fields,
  // with fields trimmed and extra fields ignored. Six fields, "abc", header forms, a decimal comma
  // and 1e400, which overflows, are all rejected. Blank lines are skipped, an LF-only line and a
  // final line with no line end are both accepted, and an empty language field is kept.
  const std::string body =
      "kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;Remarks:135;P:35;Start:60;Stop:60;\r\n"
      "  6000.5 ; 0000-0100 ;;D;  Radio Eins\t; G ; Eu ;x;1\r\n"
      "7100;1200-1300;;F;Radio Sept;F;WEu\r\n"
      "7200;1200-1300;;F;Six champs;F\r\n"
      "abc;1200-1300;;F;Pas un nombre;F;Eu\r\n"
      "KHZ;1200-1300;;F;Faux en-tete;F;Eu\r\n"
      "kHz 7300;1200-1300;;F;En-tete;F;Eu\r\n"
      "7,3;1200-1300;;F;Virgule;F;Eu\r\n"
      "1e400;1200-1300;;F;Trop grand;F;Eu\r\n"
      "\r\n"
      "   \t\r\n"
      "3330;0000-2400;;CAN;CHU;;NAm\n"
      "9400;0000-2400;;USA;Derniere ligne;E;NAm";
  LocalHttpServer server(LocalHttpServer::ok(body));

  auto log = run_download(server.base_url());

  EXPECT_EQ(log, with_repaints({started, importing, "Succès ! 4 stations enregistrées."}));
  // kHz becomes hertz: 6000.5 gives 6000500 and 3330 gives 3330000. Rows come back sorted by
  // frequency, and station, time, language and target are taken from fields 5, 2, 6 and 7.
  EXPECT_THAT(table(), ElementsAre(EibiStation{3330000, "CHU", "0000-2400", "", "NAm"},
                                   EibiStation{6000500, "Radio Eins", "0000-0100", "G", "Eu"},
                                   EibiStation{7100000, "Radio Sept", "1200-1300", "F", "WEu"},
                                   EibiStation{9400000, "Derniere ligne", "0000-2400", "E", "NAm"}));
  ASSERT_EQ(server.requests().size(), 1u);
  // The request path is the A26 schedule file on the base URL, sent over HTTP/1.1.
  EXPECT_THAT(server.requests()[0], StartsWith("GET /dx/sked-a26.csv HTTP/1.1\r\n"));
  // The Host header carries the server's loopback address and its port.
  EXPECT_THAT(server.requests()[0], HasSubstr("\r\nHost: 127.0.0.1:"));
}

TEST_F(EibiDownloadTest, HeaderOnlyCommitsAnEmptyTable) {
  LocalHttpServer server(LocalHttpServer::ok("kHz:75;Time(UTC):93;Days:59;ITU:49;Station:201;Lng:49;Target:62;\r\n"));
  // A header alone still goes through the import step and commits, which deletes the old row.
  EXPECT_EQ(run_download(server.base_url()), with_repaints({started, importing, "Succès ! 0 stations enregistrées."}));
  EXPECT_TRUE(table().empty());
}

TEST_F(EibiDownloadTest, LatinOneScheduleKeepsItsAccentedNames) {
  // An excerpt of a real schedule, as the server sends it: ISO-8859-1 with CR LF.
  std::ifstream file(std::string(STATION_SOURCE_DIR) + "/tests/database/data/sked-excerpt.csv", std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Checks that the fixture really holds Latin-1 bytes, so the test cannot pass on a file that is
  // already UTF-8.
  ASSERT_NE(body.find("R\xE1" "dio Clube do Par\xE1"), std::string::npos);
  LocalHttpServer server(LocalHttpServer::ok(body));

  EXPECT_EQ(run_download(server.base_url()), with_repaints({started, importing, "Succès ! 10 stations enregistrées."}));
  auto rows = table();
  ASSERT_EQ(rows.size(), 10u);
  // 16.3 kHz gives 16300 Hz, the lowest frequency, so this row sorts first.
  EXPECT_EQ(rows[0], (EibiStation{16300, "VTX1 Indian Navy", "0000-2400", "", "SAs"}));
  // The Latin-1 name is stored as UTF-8, and 690 kHz is stored as 690000 Hz.
  EXPECT_EQ(rows[5], (EibiStation{690000, "Rádio Clube do Pará", "0000-2400", "P", "B"}));
  EXPECT_EQ(rows[7].station, "Nemzetiségi Rádió");
  EXPECT_EQ(rows[9], (EibiStation{16600100, "Sound of Hope", "0000-0100", "M", "FE"}));
}

TEST_F(EibiDownloadTest, Utf8ScheduleIsNotDecodedTwice) {
  // This body is already valid UTF-8. Decoding it again as Latin-1 would turn each multibyte
  // character into several, so the names must come back unchanged.
  LocalHttpServer server(LocalHttpServer::ok("690;0000-2400;;B;Rádio Clube do Pará;P;B\r\n4800;0000-2400;;CHN;中国之声;M;CHN\r\n"));
  EXPECT_EQ(run_download(server.base_url()), with_repaints({started, importing, "Succès ! 2 stations enregistrées."}));
  EXPECT_THAT(table(), ElementsAre(EibiStation{690000, "Rádio Clube do Pará", "0000-2400", "P", "B"},
                                   EibiStation{4800000, "中国之声", "0000-2400", "M", "CHN"}));
}

TEST_F(EibiDownloadTest, NetworkFailuresLeaveTheTableUnchanged) {
  struct Case {
    const char* name;
    std::string response;  // empty: nobody listens
    const char* network_text;  // empty: the body read failed
  };
  const Case cases[] = {
      {"not found", LocalHttpServer::answer(404, "Not Found", "no such file"), "404"},
      {"refused", "", "127.0.0.1"},
      {"redirect", "HTTP/1.1 301 Moved\r\nLocation: https://ailleurs/\r\nContent-Length: 0\r\n\r\n", "301"},
      {"cut body", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n7100;1200-1300;;F;Radio;F;Eu\r\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    if (c.response.empty()) {
      // closed_port supplies a port with nothing listening on it.
      log = run_download("http://127.0.0.1:" + std::to_string(LocalHttpServer::closed_port()));
    } else {
      LocalHttpServer server(c.response);
      log = run_download(server.base_url());
    }
    // Four entries: started, its repaint, the error text, its repaint. The import text never
    // appears.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], started);
    if (c.network_text) {
      EXPECT_THAT(log[2], StartsWith("Erreur réseau : "));
      // Only the part after the prefix is searched, so the case text must come from the error
      // description itself.
      EXPECT_THAT(log[2].substr(std::string("Erreur réseau : ").size()), HasSubstr(c.network_text));
    } else {
      EXPECT_EQ(log[2], "Erreur lors de la lecture des données réseau.");
    }
    EXPECT_EQ(log[1], repaint_mark);
    EXPECT_EQ(log[3], repaint_mark);
    EXPECT_EQ(table(), old_rows);
  }
}

TEST_F(EibiDownloadTest, DatabaseThatCannotBeOpened) {
  LocalHttpServer server(LocalHttpServer::ok("7100;1200-1300;;F;Radio Sept;F;WEu\r\n"));
  // SetUp already created the database file; removing it lets a directory take its name.
  std::filesystem::remove("memories.db");
  std::filesystem::create_directory("memories.db");
  // The network part succeeds, so the failure to open the database is reported only after the
  // import text.
  EXPECT_EQ(run_download(server.base_url()), with_repaints({started, importing, "Erreur : memories.db verrouillé."}));
}

TEST_F(EibiDownloadTest, LockedDatabaseAtCommitRollsBack) {
  // A reader of a rollback-journal database keeps the commit from taking its
  // exclusive lock; after the busy time-out the commit fails. The schedule is
  // larger than the page cache: the import must not wait once per page it
  // would write out before the commit.
  std::string body;
  // Frequencies 5000 to 44999 kHz, all distinct and valid, so every line would be imported.
  for (int i = 0; i < 40000; ++i)
    body += std::to_string(5000 + i) + ";0000-2400;;F;Station au nom assez long " + std::to_string(i) + ";F;Eu\r\n";
  set_busy_timeout(std::chrono::milliseconds(200));
  auto reader = open_db();
  ASSERT_TRUE(reader);
  // In rollback-journal mode, a reader's shared lock keeps a writer from committing; WAL would let
  // both go on.
  ASSERT_TRUE(exec(*reader, "PRAGMA journal_mode = DELETE"));
  ASSERT_TRUE(exec(*reader, "BEGIN"));
  auto st = Statement::prepare(*reader, "SELECT COUNT(*) FROM eibi");
  // Stepping a SELECT inside BEGIN takes the shared lock and keeps it until COMMIT.
  ASSERT_TRUE(st && st->step().value_or(false));

  LocalHttpServer server(LocalHttpServer::ok(body));
  const auto start = std::chrono::steady_clock::now();
  auto log = run_download(server.base_url());
  const auto waited = std::chrono::steady_clock::now() - start;
  // Assigning an empty statement drops the prepared SELECT before the reader's COMMIT.
  st = Result<Statement>(Statement());
  ASSERT_TRUE(exec(*reader, "COMMIT"));
  // Puts back the time-out that the other tests expect.
  set_busy_timeout(std::chrono::milliseconds(5000));

  EXPECT_EQ(log, with_repaints({started, importing, "Erreur lors du commit final."}));
  EXPECT_EQ(table(), old_rows);
  EXPECT_LT(waited, std::chrono::seconds(15));  // a wait per written page would take minutes
}

// The import is all or nothing: when it cannot hold the write lock or empty the
// table, it ends at once with the transaction text and the table as it was,
// rather than adding its rows to the old ones after one busy time-out per line.
TEST_F(EibiDownloadTest, LockedOrUndeletableTableEndsTheImportUnchanged) {
  std::string body;
  for (int i = 0; i < 100; ++i) body += std::to_string(5000 + i) + ";0000-2400;;F;Station " + std::to_string(i) + ";F;Eu\r\n";
  LocalHttpServer server(LocalHttpServer::ok(body));
  // Kept short so that the single expected wait stays well under the 3 s bound checked below.
  set_busy_timeout(std::chrono::milliseconds(100));

  struct Case {
    const char* name;
    const char* holder_sql;  // run on a second connection that stays open during the import
    const char* setup_sql;   // run once before, undone after
    const char* undo_sql;
  };
  const Case cases[] = {
      {"write lock held", "BEGIN IMMEDIATE", nullptr, nullptr},
      {"exclusive lock held", "PRAGMA journal_mode = DELETE; BEGIN EXCLUSIVE", nullptr, nullptr},
      {"delete refused", nullptr,
       "CREATE TRIGGER keep_eibi BEFORE DELETE ON eibi BEGIN SELECT RAISE(ABORT, 'gardé'); END",
       "DROP TRIGGER keep_eibi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh holder connection for each case, closed at the end of the loop body.
    auto holder = open_db();
    ASSERT_TRUE(holder);
    if (c.setup_sql) {
      ASSERT_TRUE(exec(*holder, c.setup_sql));
    }
    if (c.holder_sql) {
      ASSERT_EQ(sqlite3_exec(holder->get(), c.holder_sql, nullptr, nullptr, nullptr), SQLITE_OK);
    }

    const auto start = std::chrono::steady_clock::now();
    auto log = run_download(server.base_url());
    const auto waited = std::chrono::steady_clock::now() - start;
    if (c.holder_sql) {
      // Ends the holder's transaction before table() reads, since the exclusive case would block
      // that read.
      ASSERT_TRUE(exec(*holder, "COMMIT"));
    }
    if (c.undo_sql) {
      // Dropping the trigger leaves no DELETE refused after this case.
      ASSERT_TRUE(exec(*holder, c.undo_sql));
    }

    EXPECT_EQ(log, with_repaints({started, importing, "Erreur de transaction SQLite."}));
    EXPECT_EQ(table(), old_rows);
    // One busy time-out, not one per line (that would be 10 s here).
    EXPECT_LT(waited, std::chrono::seconds(3));
  }
  set_busy_timeout(std::chrono::milliseconds(5000));
}

TEST_F(EibiDownloadTest, GoneReceiverDropsTextsButTheImportRunsToItsEnd) {
  LocalHttpServer server(LocalHttpServer::ok("7100;1200-1300;;F;Radio Sept;F;WEu\r\n"));
  auto [sender, receiver] = make_channel<std::string>();
  // The receiver is destroyed before the thread starts, so every send finds the channel closed.
  receiver.reset();
  int repaints = 0;
  std::thread thread([s = std::move(sender), &repaints, url = server.base_url()]() mutable {
    download_eibi(std::move(s), [&repaints] { ++repaints; }, url);
  });
  thread.join();
  // join orders the thread's increments before this read; with no receiver, every repaint is
  // skipped.
  EXPECT_EQ(repaints, 0);
  EXPECT_THAT(table(), ElementsAre(EibiStation{7100000, "Radio Sept", "1200-1300", "F", "WEu"}));
}

TEST(EibiBaseUrl, UsesTheBuildHostOverPlainHttp) {
  // Plain http with the host fixed at build time.
  EXPECT_EQ(eibi_base_url(), std::string("http://") + STATION_EIBI_HOST);
}

}  // namespace
