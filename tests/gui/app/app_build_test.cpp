#include "gui/app/app.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gui/app/floating_windows.hpp"
#include "gui/app/settings_keys.hpp"
#include "gui/app/tuning.hpp"
#include "gui/app/wiki_text.hpp"
#include "gui/app/window_registry.hpp"
#include "platform/serial_port.hpp"
#include "support/held_database_lock.hpp"
#include "support/temp_dir.hpp"

namespace {

using ::testing::HasSubstr;

const std::string correction_line =
    "⚠️ Dimensions des viewports inférieures aux formats minima détectées au lancement : Correction automatique et "
    "persistance SQLite WAL effectuées.\n";

using Bytes = std::vector<std::uint8_t>;

Bytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string history_file_of(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 475) % 161);
  return bytes;
}

// Lines of the program's own among captured output: the sound libraries
// (ALSA's configuration, JACK's client and the Berkeley DB under its metadata,
// when many clients meet on one server) say what they find while the devices
// are listed for the call launcher's routing status.
std::size_t program_lines(const std::string& text) {
  std::size_t count = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const bool library = line.rfind("ALSA lib", 0) == 0 || line.find("jack") != std::string::npos ||
                         line.find("Jack") != std::string::npos ||
                         line.rfind("Cannot connect to server", 0) == 0 || line.rfind("BDB", 0) == 0;
    if (!library && !line.empty()) ++count;
  }
  return count;
}

// Builds the App and returns what it printed on standard output.
std::string build_capturing(App& app) {
  ::testing::internal::CaptureStdout();
  app = build_app();
  return ::testing::internal::GetCapturedStdout();
}

bool image_is_black(const WaterfallState& w) {
  for (const Rgba& c : w.waterfall_image)
    if (!(c == Rgba{0, 0, 0, 255})) return false;
  return true;
}

class BuildApp : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(BuildApp, FirstStartInAnEmptyFolder) {
  App app;
  const std::string printed = build_capturing(app);

  EXPECT_TRUE(std::filesystem::exists("memories.db"));
  EXPECT_EQ(app.memory_list.size(), 23u);

  // Every key but the window sizes at its default.
  App defaults;
  const auto ports = list_serial_ports();
  defaults.port_name = ports.empty() ? "COM3" : ports.front();
  for (std::size_t i = 0; i < keyer_slot_count; ++i)
    defaults.keyer.keyer_slots[i].label = "Slot Mémoire #" + std::to_string(i + 1);
  for (const auto& key : settings_keys) {
    if (key.key().ends_with("_width") && key.key().find("_window_") != std::string_view::npos) continue;
    if (key.key().ends_with("_height") && key.key().find("_window_") != std::string_view::npos) continue;
    EXPECT_EQ(setting_text(app, key), setting_text(defaults, key)) << key.key();
  }
  EXPECT_EQ(app.selected_radio, RadioModel::Ic7300);
  EXPECT_EQ(app.baud_rate, 115200u);
  EXPECT_EQ(app.vfo().frequency, 14'074'000u);
  EXPECT_EQ(frequency_text(app), "14.074000");
  EXPECT_EQ(app.link.last_sent_frequency, 14'074'000u);
  EXPECT_EQ(app.vfo().mode, mode_code::usb);
  EXPECT_EQ(app.vfo().filter, 1);

  // Seven sizes raised to their start-up minimum, the other four kept, all 22 stored.
  int raised = 0;
  for (WindowRow r : geometry_order) {
    const FloatingWindow& row = floating_window(r);
    const WindowGeometry& g = app.windows[r].geometry;
    const bool below = row.default_size.width < row.startup_minimum->width ||
                       row.default_size.height < row.startup_minimum->height;
    raised += below;
    const WindowSize expected = below ? *row.startup_minimum : row.default_size;
    EXPECT_EQ(g.width, expected.width) << row.geometry_prefix;
    EXPECT_EQ(g.height, expected.height) << row.geometry_prefix;
  }
  EXPECT_EQ(raised, 7);
  EXPECT_EQ(app.windows[WindowRow::Vfo].geometry.width, 460.0f);
  EXPECT_EQ(app.windows[WindowRow::Vfo].geometry.height, 548.0f);
  const SettingsMap stored = load_settings();
  EXPECT_EQ(stored.size(), 22u);
  for (std::size_t i = 0; i < window_size_key_count; ++i) {
    const auto& key = settings_keys[window_size_keys_begin + i];
    ASSERT_TRUE(stored.contains(std::string(key.key()))) << key.key();
    EXPECT_EQ(stored.at(std::string(key.key())), setting_text(app, key)) << key.key();
  }
  EXPECT_EQ(stored.at("scope_window_height"), "390");
  EXPECT_EQ(printed, correction_line);

  // The scope picture starts black and empty, the wiki with its default text.
  EXPECT_TRUE(app.waterfall.waterfall_history.empty());
  EXPECT_EQ(app.waterfall.spectrum_line, Bytes(475, 0));
  EXPECT_EQ(app.waterfall.waterfall_image.size(), 475u * 100u);
  EXPECT_TRUE(image_is_black(app.waterfall));
  EXPECT_TRUE(app.waterfall.waterfall_dirty);
  EXPECT_EQ(app.wiki_text, default_info_text);
  const Bytes info = file_bytes("info.txt");
  EXPECT_EQ(std::string(info.begin(), info.end()), default_info_text);
  // Where the call launcher would play, from whatever sound devices this machine has.
  EXPECT_THAT(app.keyer.keyer_route_status, ::testing::AnyOf(::testing::StartsWith("Auto (Icom) : "),
                                                       ::testing::StartsWith("Système (Défaut) : "),
                                                       ::testing::Eq("Aucune carte son détectée !")));
  EXPECT_EQ(app.link.status_text, "Prêt (memories.db actif)");

  App second;
  EXPECT_EQ(build_capturing(second), "");
  EXPECT_EQ(second.windows[WindowRow::Vfo].geometry.width, 460.0f);
}

TEST_F(BuildApp, SaveThenBuildGivesTheSameState) {
  App app;
  build_capturing(app);
  app.selected_radio = RadioModel::Ic9700;
  app.selected_theme = Theme::Light;
  app.port_name = "/dev/ttyUSB7";
  app.baud_rate = 9600;
  app.audio_input_device = "USB Audio CODEC (Burr-Brown - ALSA) [2]";
  app.audio_mic_device = "Par défaut";
  app.rx_audio_monitor = true;
  app.active_vfo = 7;
  app.vfos[0].frequency = 3'650'000;
  app.vfos[1].frequency = 145'500'000;
  app.vfos[0].mode = mode_code::lsb;
  app.vfos[1].mode = mode_code::fm;
  app.vfos[1].filter = 3;
  app.vfos[1].is_data_mode = true;
  app.vfo_step = 12'500;
  app.af_gain = 0;
  app.rf_power = 17;
  app.agc = 3;
  app.noise_reduction = true;
  app.scope_span = 2'500'000;
  app.waterfall.scope_waterfall_offset = 12.5f;
  app.waterfall.scope_waterfall_gain = 0.1f;
  app.waterfall.scope_waterfall_palette = 5;
  app.windows[WindowRow::Vfo].show = false;
  app.show_keyer_window = true;
  app.windows[WindowRow::Scope].geometry.width = 1234.5f;
  app.windows[WindowRow::Clock].geometry.x = -1e-7f;
  app.windows[WindowRow::Menu].geometry.y = 3.4e38f;
  app.keyer.keyer_slots[0].label = "CQ 📻";
  app.keyer.keyer_slots[19].duration = 59.9f;
  app.keyer.keyer_slots[19].interval = 1.5f;
  app.keyer.keyer_slots[7].data_mode = false;
  app.keyer.keyer_slots[7].mp3_path = "samples/cq;dx.mp3";
  app.keyer.keyer_chosen_device = "Haut-parleurs (Realtek)";
  app.proxy_port_name = "/tmp/ttyV1";
  app.tx_lock = true;
  // 150 rows at the default height of 100: all are written, the newest 100 read back.
  app.waterfall.waterfall_history.clear();
  for (int r = 0; r < 150; ++r) {
    Bytes row(475);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>((r * 3 + i) % 161);
    app.waterfall.waterfall_history.push_back(row);
  }
  save_settings(app);
  EXPECT_EQ(std::filesystem::file_size("waterfall_history.bin"), 150u * 475u);
  EXPECT_EQ(load_settings().at("menu_window_y"), "340000000000000000000000000000000000000");
  // A position no screen has comes back within the toolkit's range.
  app.windows[WindowRow::Menu].geometry.y = max_viewport_side;

  App again;
  EXPECT_EQ(build_capturing(again), "");
  for (const auto& key : settings_keys) EXPECT_EQ(setting_text(again, key), setting_text(app, key)) << key.key();
  app.waterfall.waterfall_history.resize(100);
  EXPECT_EQ(again.waterfall.waterfall_history, app.waterfall.waterfall_history);
  EXPECT_EQ(again.vfo().frequency, 145'500'000u);
  EXPECT_EQ(again.vfo().mode, mode_code::fm);
  EXPECT_EQ(again.vfo().filter, 3);
  EXPECT_TRUE(again.vfo().is_data_mode);
  EXPECT_EQ(frequency_text(again), "145.500000");
  EXPECT_TRUE(again.windows[WindowRow::Keyer].show);
  // The image shows the newest 100 rows in the new colours.
  ASSERT_EQ(again.waterfall.waterfall_image.size(), 475u * 100u);
  for (std::size_t r : {0u, 99u})
    for (std::size_t i : {0u, 474u})
      EXPECT_TRUE(again.waterfall.waterfall_image[r * 475 + i] ==
                  waterfall_color(again.waterfall, app.waterfall.waterfall_history[r][i]));

  save_settings(again);
  EXPECT_EQ(std::filesystem::file_size("waterfall_history.bin"), 100u * 475u);
  const SettingsMap stored = load_settings();
  EXPECT_EQ(stored.size(), 202u);
  EXPECT_EQ(stored.at("active_vfo"), "7");
  EXPECT_EQ(stored.at("frequency"), "145500000");
  EXPECT_EQ(stored.at("mode"), "FM");
  EXPECT_EQ(stored.at("scope_waterfall_offset"), "12.5");
  EXPECT_EQ(stored.at("menu_window_y"), "16384");
  EXPECT_EQ(stored.at("clock_window_x"), "-0.0000001");
  EXPECT_EQ(stored.at("selected_theme"), "Light");
}

TEST_F(BuildApp, CurrentStateComesFromTheActiveVfo) {
  init_db();
  ASSERT_TRUE(upsert_settings({{"frequency_b", "7100000"}, {"mode_b", "CW"}, {"active_vfo", "1"}}));
  App app;
  build_capturing(app);
  EXPECT_EQ(app.vfo().frequency, 7'100'000u);
  EXPECT_EQ(app.vfo().mode, mode_code::cw);
  EXPECT_EQ(app.vfos[0].frequency, 14'074'000u);
  EXPECT_EQ(frequency_text(app), "7.100000");
  EXPECT_EQ(app.link.last_sent_frequency, 7'100'000u);

  // A frequency outside every tuning range stays as stored.
  ASSERT_TRUE(upsert_settings({{"frequency_b", "5"}}));
  build_capturing(app);
  EXPECT_EQ(app.vfo().frequency, 5u);
  EXPECT_EQ(frequency_text(app), "0.000005");
}

TEST_F(BuildApp, StoredKeyerPhasesComeIntoTheEditorRanges) {
  init_db();
  ASSERT_TRUE(upsert_settings({{"keyer_duration_0", "0"},
                               {"keyer_interval_0", "0.5"},
                               {"keyer_duration_1", "90"},
                               {"keyer_interval_1", "86400"},
                               {"keyer_duration_2", "-4"},
                               {"keyer_interval_2", "nan"},
                               {"keyer_duration_3", "59.5"},
                               {"keyer_interval_3", "120"}}));
  App app;
  build_capturing(app);
  const std::pair<float, float> expected[] = {{1, 1}, {60, 120}, {5, 10}, {59.5f, 120}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(app.keyer.keyer_slots[i].duration, expected[i].first) << i;
    EXPECT_EQ(app.keyer.keyer_slots[i].interval, expected[i].second) << i;
  }
}

TEST_F(BuildApp, SizesAtTheirMinimumAreKept) {
  init_db();
  SettingsPairs sizes;
  for (WindowRow row : geometry_order) {
    const std::string prefix(floating_window(row).geometry_prefix);
    const WindowSize minimum = *floating_window(row).startup_minimum;
    sizes.emplace_back(prefix + "width", float_text(minimum.width));
    sizes.emplace_back(prefix + "height", float_text(minimum.height + 100));
  }
  ASSERT_TRUE(upsert_settings(sizes));
  App app;
  EXPECT_EQ(build_capturing(app), "");
  EXPECT_EQ(app.windows[WindowRow::Mid].geometry.height, 645.0f);

  // Half a pixel below in one side replaces both sides.
  ASSERT_TRUE(upsert_settings({{"mid_window_width", "279.5"}}));
  EXPECT_EQ(build_capturing(app), correction_line);
  EXPECT_EQ(app.windows[WindowRow::Mid].geometry.width, 280.0f);
  EXPECT_EQ(app.windows[WindowRow::Mid].geometry.height, 545.0f);
  EXPECT_EQ(app.windows[WindowRow::Vfo].geometry.height, 648.0f);
  EXPECT_EQ(load_settings().at("mid_window_height"), "545");

  // A size that is not a number takes the default, which is then raised.
  ASSERT_TRUE(upsert_settings({{"clock_window_width", "nan"}}));
  EXPECT_EQ(build_capturing(app), correction_line);
  EXPECT_EQ(app.windows[WindowRow::Clock].geometry.width, 267.0f);
  EXPECT_EQ(app.windows[WindowRow::Clock].geometry.height, 140.0f);
}

// A window stored far beyond any screen would never open again: sizes come
// back to what the toolkit can create, positions within the same range.
TEST_F(BuildApp, AbsurdStoredGeometryIsBroughtIntoRange) {
  init_db();
  ASSERT_TRUE(upsert_settings({{"scope_window_width", "70000"},
                               {"scope_window_height", "inf"},
                               {"scope_window_x", "-1e30"},
                               {"scope_window_y", "nan"},
                               {"vfo_window_x", "16384.5"},
                               {"mem_window_width", "16384"}}));
  App app;
  build_capturing(app);
  EXPECT_EQ(app.windows[WindowRow::Scope].geometry.width, max_viewport_side);
  EXPECT_EQ(app.windows[WindowRow::Scope].geometry.height, max_viewport_side);
  EXPECT_EQ(app.windows[WindowRow::Scope].geometry.x, -max_viewport_side);
  EXPECT_EQ(app.windows[WindowRow::Scope].geometry.y, 550.0f);  // its default
  EXPECT_EQ(app.windows[WindowRow::Vfo].geometry.x, max_viewport_side);
  EXPECT_EQ(app.windows[WindowRow::MemManager].geometry.width, 16384.0f);
  EXPECT_EQ(app.windows[WindowRow::Mid].geometry.x, 400.0f);

  // What the window is opened with.
  const ViewportOptions options = window_options(app, row_index(WindowRow::Scope));
  ASSERT_TRUE(options.inner_size && options.position);
  EXPECT_EQ(options.inner_size->width, max_viewport_side);
  EXPECT_EQ(options.position->x, -max_viewport_side);
}

TEST_F(BuildApp, HistoryFileCutIntoRowsOfTheWidth) {
  const std::string bytes = history_file_of(1000);
  write_file("waterfall_history.bin", bytes);
  App app;
  build_capturing(app);
  ASSERT_EQ(app.waterfall.waterfall_history.size(), 2u);
  EXPECT_EQ(app.waterfall.waterfall_history[0], Bytes(bytes.begin(), bytes.begin() + 475));
  EXPECT_EQ(app.waterfall.waterfall_history[1], Bytes(bytes.begin() + 475, bytes.begin() + 950));
  EXPECT_TRUE(app.waterfall.waterfall_image[0] == waterfall_color(app.waterfall, bytes[0]));
  // Saving writes the whole rows only.
  save_settings(app);
  EXPECT_EQ(file_bytes("waterfall_history.bin"), Bytes(bytes.begin(), bytes.begin() + 950));

  write_file("waterfall_history.bin", history_file_of(300));
  build_capturing(app);
  EXPECT_TRUE(app.waterfall.waterfall_history.empty());
  EXPECT_TRUE(image_is_black(app.waterfall));

  // Written under another width: cut at the current one.
  ASSERT_TRUE(upsert_settings({{"scope_waterfall_width", "100"}}));
  write_file("waterfall_history.bin", history_file_of(1000));
  build_capturing(app);
  EXPECT_EQ(app.waterfall.waterfall_history.size(), 10u);
  EXPECT_EQ(app.waterfall.spectrum_line.size(), 100u);
  EXPECT_EQ(app.waterfall.waterfall_image.size(), 100u * 100u);
}

TEST_F(BuildApp, WikiTextFromInfoTxt) {
  write_file("info.txt", "Bandes ouvertes 📡\n");
  App app;
  build_capturing(app);
  EXPECT_EQ(app.wiki_text, "Bandes ouvertes 📡\n");

  // Accented letters in a single-byte code page: shown as the default text, file untouched.
  const std::string latin1 = "Fr\xe9quences de l'\xe9t\xe9\n";
  write_file("info.txt", latin1);
  build_capturing(app);
  EXPECT_EQ(app.wiki_text, default_info_text);
  const Bytes kept = file_bytes("info.txt");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), latin1);

  // Unreadable as a file: the default text, nothing created in its place.
  std::filesystem::remove("info.txt");
  std::filesystem::create_directory("info.txt");
  build_capturing(app);
  EXPECT_EQ(app.wiki_text, default_info_text);
  EXPECT_TRUE(std::filesystem::is_directory("info.txt"));
}

TEST(DefaultInfoText, TenLinesWithTheBanner) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : default_info_text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  EXPECT_EQ(line, "");  // ends with a line feed
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], std::string(60, '='));
  EXPECT_EQ(lines[1], std::string(14, ' ') + "ZORVANE - MINI WIKI (MULTI-POSTES)");
  EXPECT_EQ(lines[2], std::string(60, '='));
  EXPECT_EQ(lines[3], "Fichier info.txt éditable.");
  EXPECT_EQ(lines[4], "");
  EXPECT_THAT(lines[5], HasSubstr("\"📂 Menu Principal -> ⚙ Paramètres de Communication\""));
  EXPECT_EQ(lines[9], "5. BACKUPS : Sauvegardes de vos configurations et de vos mémoires complètes au format CSV.");
  EXPECT_EQ(default_info_text.size(), 842u);
}

// With no usable database the start goes on with every default; saving still
// writes the history file.
TEST_F(BuildApp, UnusableDatabase) {
  std::filesystem::create_directory("memories.db");
  App app;
  EXPECT_EQ(build_capturing(app), correction_line);
  EXPECT_TRUE(app.memory_list.empty());
  EXPECT_TRUE(app.eibi_search_results.empty());
  EXPECT_EQ(app.af_gain, 60);
  EXPECT_EQ(app.windows[WindowRow::Vfo].geometry.width, 460.0f);

  app.waterfall.waterfall_history.assign(3, Bytes(475, 9));
  save_settings(app);
  EXPECT_EQ(std::filesystem::file_size("waterfall_history.bin"), 3u * 475u);
}

class LockedDatabase : public BuildApp {
 protected:
  // The start's reads wait the busy time-out; a short one keeps the test quick.
  void SetUp() override { set_busy_timeout(std::chrono::milliseconds(100)); }
  void TearDown() override { set_busy_timeout(std::chrono::milliseconds(5000)); }

  // Builds the App while another program holds the lock; what it printed on
  // standard error.
  std::string build_under_lock(App& app) {
    HeldDatabaseLock lock;
    ::testing::internal::CaptureStderr();
    build_capturing(app);
    return ::testing::internal::GetCapturedStderr();
  }
};

// Settings unreadable at start (locked past the busy time-out): the run goes on
// with defaults, says so once on standard error, and its saves leave the stored
// settings alone, while the history file is still written.
TEST_F(LockedDatabase, SettingsUnreadableAtStartAreNeverOverwritten) {
  App first;
  build_capturing(first);
  first.selected_radio = RadioModel::Ic705;
  first.selected_theme = Theme::Light;
  first.af_gain = 7;
  first.vfo().frequency = first.vfos[0].frequency = 7'074'000;
  first.windows[WindowRow::Scope].geometry.width = 900;
  save_settings(first);
  const SettingsMap before = load_settings();
  ASSERT_EQ(before.size(), 202u);

  App locked;
  const std::string warned = build_under_lock(locked);

  EXPECT_TRUE(locked.settings_unreadable);
  EXPECT_EQ(locked.selected_radio, RadioModel::Ic7300);
  EXPECT_EQ(locked.af_gain, 60);
  EXPECT_THAT(warned, HasSubstr("Réglages illisibles"));
  EXPECT_EQ(program_lines(warned), 1) << warned;

  locked.waterfall.waterfall_history.assign(2, Bytes(475, 3));
  ::testing::internal::CaptureStderr();
  save_settings(locked);  // the lock is gone: this write would succeed
  on_exit(locked);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(load_settings(), before);
  EXPECT_EQ(std::filesystem::file_size("waterfall_history.bin"), 2u * 475u);

  // The next normal start reads them all.
  App next;
  build_capturing(next);
  EXPECT_FALSE(next.settings_unreadable);
  EXPECT_EQ(next.selected_radio, RadioModel::Ic705);
  EXPECT_EQ(next.vfo().frequency, 7'074'000u);
  EXPECT_EQ(next.windows[WindowRow::Scope].geometry.width, 900.0f);
}

// A start while another program holds the lock for longer than the busy
// time-out: all its reads together wait that time-out once (on the App's
// clock), then the windows open with what could be read, the status text says
// why, and the exit writes nothing over the stored settings.
TEST_F(LockedDatabase, AStartUnderAHeldLockWaitsOneBusyTimeOutInAll) {
  set_busy_timeout(std::chrono::milliseconds(5000));  // the real one: on a fake clock it costs nothing
  App first;
  build_capturing(first);
  first.af_gain = 7;
  save_settings(first);
  const SettingsMap before = load_settings();
  const std::vector<Memory> memories = load_memories();
  ASSERT_EQ(memories.size(), 23u);

  HeldDatabaseLock holder;
  FakeClock clock;
  const Instant start = clock.now();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  App locked = build_app(clock);
  (void)::testing::internal::GetCapturedStderr();
  (void)::testing::internal::GetCapturedStdout();
  EXPECT_EQ(clock.now() - start, std::chrono::milliseconds(5000)) << "one busy time-out, not one per statement";
  EXPECT_EQ(locked.link.status_text, locked_database_text);
  EXPECT_TRUE(locked.settings_unreadable);
  EXPECT_TRUE(locked.memory_list.empty());
  EXPECT_EQ(locked.af_gain, 60);

  on_exit(locked);  // still locked: its writes wait out the time-out on their own
  holder.release();
  save_settings(locked);  // and once it is gone
  EXPECT_EQ(load_settings(), before);
  EXPECT_EQ(load_memories(), memories);

  App next;
  build_capturing(next);
  EXPECT_EQ(next.link.status_text, "Prêt (memories.db actif)");
  EXPECT_EQ(next.af_gain, 7);
}

// A new database file held before its tables exist: the start under the lock
// has no table, and the next start makes them and seeds the memories.
TEST_F(LockedDatabase, TablesMissingUnderTheLockAreMadeAtTheNextStart) {
  App locked;
  const std::string warned = build_under_lock(locked);
  EXPECT_EQ(locked.link.status_text, locked_database_text);
  EXPECT_TRUE(locked.memory_list.empty());
  EXPECT_EQ(program_lines(warned), 1) << warned;
  on_exit(locked);

  App next;
  build_capturing(next);
  EXPECT_EQ(next.memory_list.size(), 23u);
  EXPECT_FALSE(next.settings_unreadable);
  EXPECT_EQ(next.link.status_text, "Prêt (memories.db actif)");
}

// Saving while another program holds the write lock: nothing of the settings
// is written (one transaction), the history file is.
TEST_F(LockedDatabase, SaveUnderTheWriteLockWritesNoSettingButTheHistory) {
  App app;
  build_capturing(app);
  save_settings(app);
  const SettingsMap before = load_settings();

  auto holder = open_db();
  ASSERT_TRUE(holder && exec(*holder, "BEGIN IMMEDIATE"));
  app.af_gain = 1;
  app.waterfall.waterfall_history.assign(4, Bytes(475, 8));
  save_settings(app);
  ASSERT_TRUE(exec(*holder, "COMMIT"));

  EXPECT_EQ(load_settings(), before);
  EXPECT_EQ(std::filesystem::file_size("waterfall_history.bin"), 4u * 475u);
}

// A history file far larger than the picture is read only as far as the rows
// the waterfall holds (the newest, at the file's start).
TEST_F(BuildApp, OversizedHistoryFileReadsOnlyTheRowsThePictureHolds) {
  const std::string head = history_file_of(475 * 101);
  write_file("waterfall_history.bin", head);
  std::filesystem::resize_file("waterfall_history.bin", 100'000'000);  // sparse: no 100 MB written

  App app;
  build_capturing(app);
  ASSERT_EQ(app.waterfall.waterfall_history.size(), 100u);
  EXPECT_EQ(app.waterfall.waterfall_history[0], Bytes(head.begin(), head.begin() + 475));
  EXPECT_EQ(app.waterfall.waterfall_history[99], Bytes(head.begin() + 99 * 475, head.begin() + 100 * 475));
  EXPECT_TRUE(app.waterfall.waterfall_image[99 * 475] == waterfall_color(app.waterfall, head[99 * 475]));
}

// A FIFO in place of the history file would block the start until some
// program writes into it: it is ignored.
TEST_F(BuildApp, HistoryFifoDoesNotBlockTheStart) {
  ASSERT_EQ(mkfifo("waterfall_history.bin", 0600), 0);
  auto started = std::async(std::launch::async, [] {
    App app;
    build_capturing(app);
    return app.waterfall.waterfall_history.size();
  });
  if (started.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the start waits on the FIFO";
    ::close(::open("waterfall_history.bin", O_WRONLY));  // let it go
  }
  EXPECT_EQ(started.get(), 0u);
}

}  // namespace
