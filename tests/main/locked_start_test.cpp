// The built program started while another program holds an exclusive lock on
// "memories.db" (a database browser left open on it): its windows open once
// one busy time-out has passed, with the lock still held; its exit writes
// nothing over the stored settings, and the next start reads them all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <string>

#include "database/store.hpp"
#include "main/program_on_display.hpp"
#include "support/child_process.hpp"
#include "support/held_database_lock.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb_display.hpp"

namespace {

using ::testing::HasSubstr;

constexpr const char* bands_title = "📋 Bandes, Mémoires & Base EiBi";

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LockedStart, WindowsOpenUnderTheLockAndTheStoredSettingsStay) {
  XvfbDisplay display;
  if (!display.ok()) GTEST_SKIP() << "no Xvfb";
  TempDir dir;
  ASSERT_EQ(init_db().size(), 23u);
  ASSERT_TRUE(upsert_settings({{"selected_theme", "Light"}, {"af_gain", "7"}}));
  const SettingsMap before = load_settings();

  HeldDatabaseLock lock;
  {
    ChildProcess program({STATION_PROGRAM}, true, (dir.path() / "stderr.txt").string());
    // A time-out per statement of the start would keep the windows away for
    // well over a minute; one in all opens them a time-out after a start.
    ASSERT_TRUE(wait_for_drawn_window(bands_title, start_limit + busy_timeout())) << "no window while the lock is held";
    screenshot("locked-start.png");
    ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
    program.wait(start_limit);
    EXPECT_EQ(program.exit_status(), 0);
  }
  EXPECT_THAT(file_text(dir.path() / "stderr.txt"), HasSubstr("Réglages illisibles dans memories.db"));
  lock.release();
  EXPECT_EQ(load_settings(), before) << "the exit wrote defaults over the stored settings";

  // Unlocked, the next run reads them and saves them all at its exit.
  ChildProcess program({STATION_PROGRAM}, true, (dir.path() / "stderr-next.txt").string());
  ASSERT_TRUE(wait_for_drawn_window(bands_title));
  ASSERT_EQ(kill(program.pid(), SIGTERM), 0);
  program.wait(start_limit);
  const SettingsMap after = load_settings();
  EXPECT_EQ(after.size(), 202u);
  EXPECT_EQ(after.at("selected_theme"), "Light");
  EXPECT_EQ(after.at("af_gain"), "7");
  EXPECT_EQ(load_memories().size(), 23u);
}

}  // namespace
