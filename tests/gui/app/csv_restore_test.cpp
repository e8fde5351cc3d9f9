// The CSV window's operations on the App: their status texts, the reloads
// after a table import, and a settings backup that stays in force once the
// program has saved its state on exit and started again.
#include "gui/app/csv_restore.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "database/csv_backup.hpp"
#include "database/csv_format.hpp"
#include "gui/app/settings_keys.hpp"
#include "gui/app/tuning.hpp"
#include "support/temp_dir.hpp"

namespace {

using ::testing::StartsWith;

void write_file(const std::string& name, std::string_view bytes) { std::ofstream(name, std::ios::binary) << bytes; }

class CsvRestore : public ::testing::Test {
 protected:
  TempDir dir;
  App app = build_app();
};

TEST_F(CsvRestore, EachOperationSaysHowItWent) {
  struct Case {
    const char* name;
    void (*operation)(App&);
    const char* success;
  };
  const Case cases[] = {
      {"settings export", export_settings, "Réglages exportés !"},
      {"memories export", export_memories, "Mémoires exportées !"},
      {"schedule export", export_eibi, "EiBi exportée !"},
      {"settings import", import_settings, "Réglages importés !"},
      {"memories import", import_memories, "Mémoires restaurées !"},
      {"schedule import", import_eibi, "EiBi importée !"},
  };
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
  write_file("memories_backup.csv", std::string(memories_csv_header) + "Cat;Seule;7074000;LSB;1;2;0\n");
  import_memories(app);
  ASSERT_EQ(app.memory_list.size(), 1u);
  EXPECT_EQ(app.memory_list[0].name, "Seule");
  EXPECT_TRUE(app.memory_list[0].is_data);

  // Only the header: the table is emptied, and the reload seeds the 23 memories again.
  write_file("memories_backup.csv", memories_csv_header);
  import_memories(app);
  EXPECT_EQ(app.csv_status, "Mémoires restaurées !");
  EXPECT_EQ(app.memory_list.size(), 23u);

  set_frequency(app, 6'070'000);
  write_file("eibi_backup.csv", std::string(eibi_csv_header) + "6071000;Channel 292;0000-2400;G;Eu\n");
  import_eibi(app);
  ASSERT_EQ(app.eibi_near_stations.size(), 1u);
  EXPECT_EQ(app.eibi_near_stations[0].station, "Channel 292");
  EXPECT_EQ(app.eibi_search_results.size(), 1u);
}

TEST_F(CsvRestore, ARestoredBackupIsInForceAfterTheNextStart) {
  app.af_gain = 33;
  app.selected_theme = Theme::Colorful;
  app.port_name = "/dev/ttyUSB7";
  app.baud_rate = 9600;
  app.tx_lock = true;
  app.vfo_window_x = 640;
  app.keyer_slots[3].label = "CQ \"DX\"; 40 m";
  app.proxy_port_name = "/dev/pts/9";
  set_frequency(app, 7'074'000);
  app.mode_a = app.mode = mode_code::lsb;
  save_settings(app);
  export_settings(app);
  ASSERT_EQ(app.csv_status, "Réglages exportés !");
  const SettingsPairs backup = settings_pairs(app);

  // Everything changes, and is saved, after the backup.
  app.af_gain = 200;
  app.selected_theme = Theme::Light;
  app.port_name = "/dev/ttyACM0";
  app.baud_rate = 115200;
  app.tx_lock = false;
  app.vfo_window_x = 10;
  app.keyer_slots[3].label = "autre";
  app.proxy_port_name.clear();
  set_frequency(app, 14'200'000);
  app.mode_a = app.mode = mode_code::usb;
  save_settings(app);

  import_settings(app);
  EXPECT_EQ(app.csv_status, "Réglages importés !");
  EXPECT_EQ(settings_pairs(app), backup);  // in force at once
  EXPECT_EQ(app.frequency_text, "7.074000");

  on_exit(app);
  const App restarted = build_app();
  EXPECT_EQ(settings_pairs(restarted), backup);
}

TEST_F(CsvRestore, FourKeysKeepTheirOwnReadingAndUnknownKeysStayInTheTable) {
  app.baud_rate = 19200;
  app.tx_lock = true;
  app.mode_a = app.mode = mode_code::cw;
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
  write_file("eibi_backup.csv", std::string(eibi_csv_header) + "74800000;Haut;0000-2400;G;Eu\n");
  import_eibi(app);
  EXPECT_TRUE(app.eibi_near_stations.empty());

  import_settings(app);
  EXPECT_EQ(app.csv_status, "Réglages importés !");
  EXPECT_EQ(app.port_name, " COM7");
  EXPECT_EQ(app.baud_rate, 19200u);  // not a number: the running value stays
  EXPECT_EQ(app.frequency, 74'800'000u);  // clamped to the IC-7300's top
  EXPECT_EQ(app.frequency_a, 74'800'000u);
  ASSERT_EQ(app.eibi_near_stations.size(), 1u);  // the lists follow the new frequency
  EXPECT_FALSE(app.tx_lock);
  EXPECT_EQ(app.af_gain, 60);  // an unreadable value gives the default, as at start
  EXPECT_EQ(app.mode, mode_code::cw);  // not in the file: untouched
  EXPECT_EQ(load_settings().at("clé_inconnue"), "gardée");

  write_file("settings_backup.csv", "key;value\nbaud_rate;+4800\nfrequency;-5\n");
  import_settings(app);
  EXPECT_EQ(app.baud_rate, 4800u);
  EXPECT_EQ(app.frequency, 30'000u);
}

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
