// The CSV window's operations on the App: their status texts, the reloads
// after a table import, and a settings backup that stays in force once the
// program has saved its state on exit and started again.
#include "gui/app/csv_restore.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "database/csv_backup.hpp"
#include "database/csv_format.hpp"
#include "gui/app/floating_windows.hpp"
#include "gui/app/frame.hpp"
#include "gui/app/link.hpp"
#include "gui/app/link_support.hpp"
#include "gui/app/settings_keys.hpp"
#include "gui/app/tuning.hpp"
#include "comm/civ.hpp"
#include "support/fake_ui.hpp"
#include "support/pty_pair.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using ::testing::StartsWith;

// Opens the file in binary mode so the bytes land exactly as given. The unnamed stream is flushed
// and closed when the statement ends, before the next operation reads the file. The name is
// relative, so it lands in the working directory, where the operations find their backups by
// default.
void write_file(const std::string& name, std::string_view bytes) { std::ofstream(name, std::ios::binary) << bytes; }

// Members are built in declaration order. The temporary directory therefore exists before
// build_app runs, and the App is destroyed before the directory is.
class CsvRestore : public ::testing::Test {
 protected:
  TempDir dir;
  App app = build_app();
};

// Runs each operation twice. The first time uses the default paths and expects its own success
// text. The second time the paths point into a directory that does not exist, and it expects the
// system's error text.
TEST_F(CsvRestore, EachOperationSaysHowItWent) {
  struct Case {
    const char* name;
    void (*operation)(App&);
    const char* success;
  };
  // The order matters: the three exports come first, so each import reads the file its export has
  // just written.
  const Case cases[] = {
      {"settings export", export_settings, "Réglages exportés !"},
      {"memories export", export_memories, "Mémoires exportées !"},
      {"schedule export", export_eibi, "EiBi exportée !"},
      {"settings import", import_settings, "Réglages importés !"},
      {"memories import", import_memories, "Mémoires restaurées !"},
      {"schedule import", import_eibi, "EiBi importée !"},
  };
  // Before any operation, the status is the waiting text.
  EXPECT_EQ(app.csv_status, "En attente...");
  for (const auto& c : cases) {
    c.operation(app);
    EXPECT_EQ(app.csv_status, c.success) << c.name;
  }
  // The names typed in the window are the next operation's.
  app.settings_csv_path = app.memories_csv_path = app.eibi_csv_path = "absent/fichier.csv";
  for (const auto& c : cases) {
    c.operation(app);
    EXPECT_EQ(app.csv_status, "Erreur : No such file or directory") << c.name;
  }
}

TEST_F(CsvRestore, TableImportsReloadWhatTheWindowsShow) {
  // A file with a single memory row, so the reload must leave exactly that one entry in
  // memory_list.
  write_file("memories_backup.csv", std::string(memories_csv_header) + "Cat;Seule;7074000;LSB;1;2;0\n");
  import_memories(app);
  ASSERT_EQ(app.memory_list.size(), 1u);
  EXPECT_EQ(app.memory_list[0].name, "Seule");
  EXPECT_TRUE(app.memory_list[0].is_data);

  // Only the header: the table is emptied, and the reload seeds the 23 memories again.
  write_file("memories_backup.csv", memories_csv_header);
  import_memories(app);
  // An empty table is not an error: the status is still the success text.
  EXPECT_EQ(app.csv_status, "Mémoires restaurées !");
  EXPECT_EQ(app.memory_list.size(), 23u);

  // The frequency is set before the import, so the new station at 6 071 000 Hz (1 kHz above) can
  // enter both EiBi lists when they are reloaded.
  set_frequency(app, 6'070'000);
  write_file("eibi_backup.csv", std::string(eibi_csv_header) + "6071000;Channel 292;0000-2400;G;Eu\n");
  import_eibi(app);
  ASSERT_EQ(app.eibi_near_stations.size(), 1u);
  EXPECT_EQ(app.eibi_near_stations[0].station, "Channel 292");
  EXPECT_EQ(app.eibi_search_results.size(), 1u);
}

// The backup is taken from a saved state. Every field then changes and is saved again. The import
// must bring the backup back at once and also into the store. After that, the save made by on_exit
// and a fresh build_app must still give the backup's pairs.
TEST_F(CsvRestore, ARestoredBackupIsInForceAfterTheNextStart) {
  app.af_gain = 33;
  app.selected_theme = Theme::Colorful;
  app.port_name = "/dev/ttyUSB7";
  app.baud_rate = 9600;
  app.tx_lock = true;
  app.windows[WindowRow::Vfo].geometry.x = 640;
  // The label holds quotes and the ';' separator, so the CSV round trip must quote and unquote it.
  app.keyer.keyer_slots[3].label = "CQ \"DX\"; 40 m";
  app.proxy_port_name = "/dev/pts/9";
  set_frequency(app, 7'074'000);
  // The mode is set on the first VFO and on the active one, so both hold the same mode whichever
  // one is written out.
  app.vfos[0].mode = app.vfo().mode = mode_code::lsb;
  save_settings(app);
  export_settings(app);
  ASSERT_EQ(app.csv_status, "Réglages exportés !");
  // A snapshot of the running pairs, compared after the import and again after the restart.
  const SettingsPairs backup = settings_pairs(app);

  // Everything changes, and is saved, after the backup.
  app.af_gain = 200;
  app.selected_theme = Theme::Light;
  app.port_name = "/dev/ttyACM0";
  app.baud_rate = 115200;
  app.tx_lock = false;
  app.windows[WindowRow::Vfo].geometry.x = 10;
  app.keyer.keyer_slots[3].label = "autre";
  // An empty value, which the import must replace with the backup's port name.
  app.proxy_port_name.clear();
  set_frequency(app, 14'200'000);
  app.vfos[0].mode = app.vfo().mode = mode_code::usb;
  save_settings(app);

  import_settings(app);
  EXPECT_EQ(app.csv_status, "Réglages importés !");
  EXPECT_EQ(settings_pairs(app), backup);  // in force at once
  // The display text follows the restored frequency too, not only the VFO field.
  EXPECT_EQ(frequency_text(app), "7.074000");

  // on_exit saves the running state. The restart can only see the backup if the import put it in
  // force in memory and in the store.
  on_exit(app);
  const App restarted = build_app();
  EXPECT_EQ(settings_pairs(restarted), backup);
}

// Each odd line is read its own way. The port keeps its leading space. A baud rate that is not a
// number keeps the running value. The frequency is held to the top of the range. "yes" does not
// read as true. A gain out of range gives the start default. A line with no separator does not
// stop the import.
TEST_F(CsvRestore, FourKeysKeepTheirOwnReadingAndUnknownKeysStayInTheTable) {
  app.baud_rate = 19200;
  app.tx_lock = true;
  app.vfos[0].mode = app.vfo().mode = mode_code::cw;
  write_file("settings_backup.csv",
             "key;value\n"
             "port_name; COM7\n"
             "baud_rate;abc\n"
             "frequency;99999999999\n"
             "tx_lock;yes\n"
             "af_gain;999\n"
             "clé_inconnue;gardée\n"
             "seul\n");
  set_frequency(app, 6'070'000);
  // A station at the top frequency is far from 6.07 MHz, so the near list starts empty. It can
  // only fill once the import moves the frequency up there.
  write_file("eibi_backup.csv", std::string(eibi_csv_header) + "74800000;Haut;0000-2400;G;Eu\n");
  import_eibi(app);
  EXPECT_TRUE(app.eibi_near_stations.empty());

  import_settings(app);
  EXPECT_EQ(app.csv_status, "Réglages importés !");
  // No trimming: the space after the separator stays in the value.
  EXPECT_EQ(app.port_name, " COM7");
  EXPECT_EQ(app.baud_rate, 19200u);  // not a number: the running value stays
  EXPECT_EQ(app.vfo().frequency, 74'800'000u);  // clamped to the IC-7300's top
  EXPECT_EQ(app.vfos[0].frequency, 74'800'000u);
  ASSERT_EQ(app.eibi_near_stations.size(), 1u);  // the lists follow the new frequency
  // tx_lock was true before the import; "yes" turns it off.
  EXPECT_FALSE(app.tx_lock);
  EXPECT_EQ(app.af_gain, 60);  // an unreadable value gives the default, as at start
  EXPECT_EQ(app.vfo().mode, mode_code::cw);  // not in the file: untouched
  // load_settings reads the stored table, where the unknown key was kept alongside the known ones.
  EXPECT_EQ(load_settings().at("clé_inconnue"), "gardée");

  // A leading '+' still reads as 4800. A negative frequency is held to the bottom of the range, 30
  // 000 Hz.
  write_file("settings_backup.csv", "key;value\nbaud_rate;+4800\nfrequency;-5\n");
  import_settings(app);
  EXPECT_EQ(app.baud_rate, 4800u);
  EXPECT_EQ(app.vfo().frequency, 30'000u);
}

// Two triggers abort the insert of one key each. The status names only the first refusal. The
// lines around the refusals still apply, and a refused key is not stored.
TEST_F(CsvRestore, ALineTheDatabaseRefusesIsReportedAndTheOthersApply) {
  {
    // The inner scope closes this connection before the import opens its own.
    auto db = open_db();
    ASSERT_TRUE(exec(*db, "CREATE TRIGGER first BEFORE INSERT ON settings WHEN NEW.key = 'refused_1' "
                          "BEGIN SELECT RAISE(ABORT, 'premier refus'); END"));
    ASSERT_TRUE(exec(*db, "CREATE TRIGGER second BEFORE INSERT ON settings WHEN NEW.key = 'refused_2' "
                          "BEGIN SELECT RAISE(ABORT, 'second refus'); END"));
  }
  // rf_gain comes after both refused lines, so the import must keep going past a failure.
  write_file("settings_backup.csv", "key;value\naf_gain;11\nrefused_1;x\nrefused_2;y\nrf_gain;22\n");
  import_settings(app);
  // StartsWith allows the status to carry more text after the database's message.
  EXPECT_THAT(app.csv_status, StartsWith("Erreur : premier refus"));
  EXPECT_EQ(app.af_gain, 11);
  EXPECT_EQ(app.rf_gain, 22);
  EXPECT_EQ(load_settings().count("refused_1"), 0u);
}

// Frames of the floating windows on made-up window records.
class CsvRestoreWindows : public CsvRestore {
 protected:
  // The frame pacer is shared by the whole process. It runs on the fake clock so frames do not
  // sleep in real time. TearDown gives it back the system clock, so later tests are not affected.
  void SetUp() override { frame_pacer().use_clock(clock); }
  void TearDown() override { frame_pacer().use_clock(system_clock()); }
  void frame(bool strip_closing = false) {
    // Clearing the record first means given() sees only this frame's options.
    ui.record().clear();
    ::testing::internal::CaptureStdout();  // the size tracking's lines
    show_floating_windows(app, ui, WindowContents{}, strip_closing, false);
    ::testing::internal::GetCapturedStdout();
  }
  // The options the last frame gave this window.
  ViewportOptions given(const std::string& id) {
    // Returns the options of the first entry shown under this id in the last frame.
    for (const auto& [shown, options] : ui.record().shown)
      if (shown == id) return options;
    // A window that was not shown fails the test, and default options are returned so the caller
    // can go on.
    ADD_FAILURE() << id << " not shown";
    return {};
  }
  void report(const std::string& id, Rect outer) {
    ui.viewport(id).outer_rect = outer;
    // The inner rectangle is derived from the outer one: a 1 px border on each side and a 22 px
    // title bar. For example, {400, 380, 502, 601} gives an inner width of 500, which is what the
    // geometry records.
    ui.viewport(id).inner_rect = Rect{outer.left + 1, outer.top + 22, outer.width - 2, outer.height - 23};
  }
  FakeClock clock;
  FakeUi ui;
};

TEST_F(CsvRestoreWindows, RestoredGeometryReachesTheOpenWindowsAndOutlivesTheExit) {
  app.windows[WindowRow::Vfo].geometry.x = app.windows[WindowRow::Vfo].geometry.y = 100;
  save_settings(app);
  export_settings(app);
  ASSERT_EQ(app.csv_status, "Réglages exportés !");

  // Two frames with the reported rectangle let the window open and settle before it is dragged.
  report("vfo_window", Rect{100, 100, 462, 571});
  frame();
  frame();
  ASSERT_TRUE(app.windows[WindowRow::Vfo].open);
  // The operator drags the window elsewhere and makes it larger.
  report("vfo_window", Rect{400, 380, 502, 601});
  frame();
  // 502 − 2: the geometry keeps the inner width, not the outer one.
  EXPECT_EQ(app.windows[WindowRow::Vfo].geometry.width, 500);

  import_settings(app);
  ASSERT_EQ(app.csv_status, "Réglages importés !");
  frame();
  // The next frame after the import places the VFO window back at the backup's position and gives
  // it the backup's size, 460 × 548. That is the same size the 200-wide line gets in the next test
  // "as at start".
  EXPECT_EQ(given("vfo_window").position, (Point{100, 100}));
  EXPECT_EQ(given("vfo_window").inner_size, (Size{460, 548}));
  // The middle window is placed too, because the backup also holds its geometry.
  EXPECT_EQ(given("mid_window").position, (Point{400, 100}));
  // The window system did as it was told; then the strip closes.
  report("vfo_window", Rect{100, 100, 462, 571});
  frame();
  EXPECT_EQ(given("vfo_window").position, std::nullopt);  // placed once, then the operator's again
  // A frame with the strip closing, as on a real exit, before on_exit saves.
  frame(/*strip_closing=*/true);
  on_exit(app);
  const App restarted = build_app();
  // After the restart the restored geometry holds, not the dragged 400, 380 and width 500.
  EXPECT_EQ(restarted.windows[WindowRow::Vfo].geometry.x, 100);
  EXPECT_EQ(restarted.windows[WindowRow::Vfo].geometry.y, 100);
  EXPECT_EQ(restarted.windows[WindowRow::Vfo].geometry.width, 460);
}

TEST_F(CsvRestoreWindows, OnlyWindowsWhoseGeometryTheFileHoldsAreMoved) {
  // Two frames first, so each window has already had its start placement.
  frame();
  frame();
  // Below the minimum, beyond any screen, or no number: as at start.
  write_file("settings_backup.csv",
             "key;value\nvfo_window_width;200\nmid_window_x;99999\nright_window_y;nan\naf_gain;12\n");
  import_settings(app);
  ASSERT_EQ(app.csv_status, "Réglages importés !");
  frame();
  // A width below the minimum is not taken: the window gets the start size.
  EXPECT_EQ(given("vfo_window").inner_size, (Size{460, 548}));
  // An x of 99999 is held to 16384, and y keeps 100.
  EXPECT_EQ(given("mid_window").position, (Point{16384, 100}));
  // "nan" is no number, so the start x of 700 is given.
  EXPECT_EQ(given("right_window").position, (Point{700, 100}));

  // A file with no window keys: the following frame gives no window a position or a size.
  write_file("settings_backup.csv", "key;value\naf_gain;13\n");
  import_settings(app);
  frame();
  for (const char* id : {"vfo_window", "mid_window", "right_window"}) {
    EXPECT_EQ(given(id).position, std::nullopt) << id;
    EXPECT_EQ(given(id).inner_size, std::nullopt) << id;
  }
}

// Linked to a radio played on a pseudo-terminal, through the real worker.
class CsvRestoreLinked : public CsvRestore {
 protected:
  // The link's port is the pseudo-terminal, so the real worker talks to the scripted radio.
  CsvRestoreLinked() {
    app.port_name = pty.port_name;
    app.baud_rate = 115200;
    link.repaint = repaint;
  }
  // The worker runs on a real thread, so the polling deadlines below are measured in real time.
  static Instant steady_now() { return system_clock().now(); }

  // pty is declared before radio, so its master descriptor exists when the radio is built.
  PtyPair pty;
  ScriptedRadio radio{pty.master_fd()};
  std::shared_ptr<RecordingRepaint> repaint = std::make_shared<RecordingRepaint>();
  LinkContext link;
};

// A settings backup restored while linked: the radio takes the restored state
// at once, and its reports of the old one are held off.
TEST_F(CsvRestoreLinked, ASettingsImportWhileLinkedPushesTheRestoredState) {
  // The radio answers the app's meter polls with the scripted reply, so the link can connect and
  // sync.
  radio.set_script(answer_meter_polls({0x15, 0x01, 0x00}));
  ASSERT_TRUE(link_connected_and_synced(app, link, radio));
  // The commands counted before the import. Only those sent after it are searched below.
  const std::size_t before = command_bodies(radio).size();
  write_file("settings_backup.csv", "key;value\nfrequency_a;7074000\nmode_a;LSB\naf_gain;11\n");

  import_settings(app);
  ASSERT_EQ(app.csv_status, "Réglages importés !");
  // The radio reports the frequency it had before the import within the hold-off.
  const Instant imported = app.link.last_local_change;
  // The old frequency report comes together with a meter reading. Meters are not held, so reaching
  // 21 proves the batch was drained. The frequency stays restored because its report fell inside
  // the hold-off.
  radio.send(cat(from_radio(cat(Bytes{0x00}, encode_bcd_frequency(14'074'000))), from_radio({0x15, 0x02, 0x21})));
  const Instant until = steady_now() + 3s;
  while (app.meter_s != 21 && steady_now() < until) {
    // Steps run 300 ms after the import, inside the hold-off.
    run_link_steps(app, link, imported + 300ms);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(app.meter_s, 21);
  EXPECT_EQ(app.vfo().frequency, 7'074'000u);

  const Bytes frequency = cat({0x05}, encode_bcd_frequency(7'074'000));
  const Bytes mode = {0x06, 0x00, 0x01};
  const Bytes af_gain = cat({0x14, 0x01}, encode_level(11));
  // Waits up to 5 s until the frequency, the mode and the AF gain all appear among the commands
  // sent after the import.
  ASSERT_TRUE(radio.wait_until(
      [&] {
        const auto bodies = command_bodies(radio);
        const std::vector<Bytes> after(bodies.begin() + static_cast<std::ptrdiff_t>(before), bodies.end());
        return std::find(after.begin(), after.end(), frequency) != after.end() &&
               std::find(after.begin(), after.end(), mode) != after.end() &&
               std::find(after.begin(), after.end(), af_gain) != after.end();
      },
      5s));
}

// One byte that is not valid UTF-8 fails the whole import. The status shows an error, and neither
// the running pairs nor the stored table change.
TEST_F(CsvRestore, ANonUtf8BackupChangesNothing) {
  write_file("settings_backup.csv", "key;value\nport_name;COM\xe9\n");
  const SettingsPairs before = settings_pairs(app);
  const SettingsMap stored = load_settings();
  import_settings(app);
  EXPECT_THAT(app.csv_status, StartsWith("Erreur : "));
  EXPECT_EQ(settings_pairs(app), before);
  EXPECT_EQ(load_settings(), stored);
}

}  // namespace
