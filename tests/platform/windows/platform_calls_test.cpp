// The Windows side of the platform layer, on the calls themselves.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_playback.hpp"
#include "platform/file_io.hpp"
#include "platform/thread_control.hpp"
#include "platform/wall_clock.hpp"
#include "platform/windows/com_port_names.hpp"
#include "platform/windows/windows_text.hpp"
#include "support/temp_dir.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Turns text into the byte vector that FileReplacement::write takes.
std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Reads the whole file in binary mode so contents are compared byte for byte.
std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ThreadControl, AffinityToAProcessorOfTheProcessOnly) {
  DWORD_PTR process_mask = 0, system_mask = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask));
  // The binding runs on a new thread, so the affinity changes do not stay on the test's main
  // thread.
  std::thread([&] {
    for (int processor : {0, 2, 63}) {
      // Binding must succeed exactly for processors whose bit is set in the process mask, and must
      // give a non-empty reason otherwise.
      const bool allowed = (process_mask >> processor) & 1;
      const auto bound = bind_current_thread_to_processor(processor);
      EXPECT_EQ(bound.has_value(), allowed) << "processor " << processor;
      if (!bound) EXPECT_FALSE(bound.error().empty());
      // Binding again hands back the mask now in force.
      if (bound) EXPECT_EQ(SetThreadAffinityMask(GetCurrentThread(), process_mask), DWORD_PTR{1} << processor);
    }
  }).join();
}

TEST(ThreadControl, PriorityBecomesHighest) {
  std::thread([] {
    // A new thread again, so the raised priority stays on the thread that is about to end.
    ASSERT_TRUE(raise_current_thread_priority().has_value());
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
  }).join();
}

// Joined and left again, or refused with the system's reason.
TEST(ThreadControl, ProAudioClassIsJoinedAndGivenBack) {
  std::thread([] {
    const auto joined = join_audio_thread_class();
    if (!joined) {
      EXPECT_FALSE(joined.error().empty());
      return;
    }
    // On success the returned value's task must be set, and the same value is passed back to leave
    // the class.
    EXPECT_NE(joined->task, nullptr);
    EXPECT_TRUE(leave_audio_thread_class(*joined).has_value());
  }).join();
}

TEST(WallClock, IsTheSystemTimeInFileTimeUnits) {
  FILETIME coarse{};
  GetSystemTimeAsFileTime(&coarse);
  // FILETIME splits a 64-bit count of 100-ns intervals into high and low halves, and joining them
  // gives the coarse system time.
  const std::uint64_t before = (static_cast<std::uint64_t>(coarse.dwHighDateTime) << 32) | coarse.dwLowDateTime;
  const std::uint64_t now = system_file_time();
  // std::time gives whole seconds since the Unix epoch. Multiplying by 10,000,000 turns seconds
  // into 100-ns units, and unix_epoch_file_time moves the origin.
  const std::uint64_t from_c = unix_epoch_file_time + static_cast<std::uint64_t>(std::time(nullptr)) * 10'000'000ULL;
  EXPECT_GE(now + 10'000'000ULL, before);  // within a second of the coarse clock
  EXPECT_LE(now, before + 10'000'000ULL);
  // std::time truncates to whole seconds, so this bound allows two seconds rather than one.
  EXPECT_LE(now, from_c + 20'000'000ULL);
  EXPECT_GE(now + 20'000'000ULL, from_c);
}

TEST(WindowsText, SystemMessagesAndWideTextsRoundTrip) {
  const std::string message = system_error_text(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(message.empty());
  // No trailing line break may remain at the end of the system's message.
  EXPECT_NE(message.back(), '\n');
  EXPECT_NE(message.back(), '\r');
  EXPECT_EQ(narrow(wide("Été 📁 C:\\Musique")), "Été 📁 C:\\Musique");
  // é is one UTF-16 unit, while the folder emoji above U+FFFF takes a surrogate pair of two units.
  EXPECT_EQ(wide("é").size(), 1u);
  EXPECT_EQ(wide("📁").size(), 2u);
}

TEST(ComPortNames, InNumberOrderWithoutOtherNames) {
  // Duplicates collapse to one and names are ordered by number rather than as text, so COM10 comes
  // after COM3. The empty name, COMX, COM0 and LPT1 are dropped, while COM256 is kept.
  EXPECT_THAT(com_port_names({"COM10", "COM3", "LPT1", "COM2", "COM3", "", "COMX", "COM0", "COM256"}),
              ElementsAre("COM2", "COM3", "COM10", "COM256"));
  EXPECT_THAT(com_port_names({}), IsEmpty());
}

TEST(FileReplacement, ReplacesWholeOrLeavesTheOldFile) {
  TempDir dir;
  // A relative target with accents and a space checks non-ASCII paths.
  const std::filesystem::path target = u8"réglages été.csv";
  { std::ofstream(target, std::ios::binary) << "old"; }

  {
    auto dropped = FileReplacement::create(target);
    ASSERT_TRUE(dropped.has_value()) << dropped.error();
    ASSERT_TRUE(dropped->write(bytes_of("half")).has_value());
  }  // never committed
  EXPECT_EQ(file_text(target), "old");
  // No file named as the target plus .tmp may be left after a dropped replacement, nor after the
  // commit below.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(target).concat(".tmp")));

  auto replacement = FileReplacement::create(target);
  ASSERT_TRUE(replacement.has_value()) << replacement.error();
  ASSERT_TRUE(replacement->write(bytes_of("new content")).has_value());
  EXPECT_EQ(file_text(target), "old") << "untouched until the commit";
  ASSERT_TRUE(replacement->commit().has_value());
  EXPECT_EQ(file_text(target), "new content");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(target).concat(".tmp")));

  // A file that does not exist yet is made the same way.
  auto fresh = FileReplacement::create(std::filesystem::path(u8"nouveau.bin"));
  ASSERT_TRUE(fresh.has_value());
  ASSERT_TRUE(fresh->write(bytes_of("x")).has_value());
  ASSERT_TRUE(fresh->commit().has_value());
  EXPECT_EQ(file_text(std::filesystem::path(u8"nouveau.bin")), "x");
  // Creation fails when the containing folder does not exist.
  EXPECT_FALSE(FileReplacement::create(std::filesystem::path(u8"absent\\x.bin")).has_value());
}

TEST(ReadFileStart, BoundedAndOrdinaryFilesOnly) {
  TempDir dir;
  { std::ofstream(std::filesystem::path(u8"wiki é.txt"), std::ios::binary) << "0123456789"; }
  // read_file_start returns at most the given number of bytes from the start of the file: all 10
  // for a limit of 100, and the first 4 for a limit of 4.
  auto all = read_file_start(std::filesystem::path(u8"wiki é.txt"), 100);
  ASSERT_TRUE(all.has_value()) << all.error();
  EXPECT_EQ(std::string(all->begin(), all->end()), "0123456789");
  auto start = read_file_start(std::filesystem::path(u8"wiki é.txt"), 4);
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(std::string(start->begin(), start->end()), "0123");

  std::filesystem::create_directory("dossier");
  // A folder, a missing file and the NUL device all fail. The missing file's error names the path
  // before the system's reason.
  EXPECT_FALSE(read_file_start("dossier", 100).has_value());
  const auto missing = read_file_start("absent.txt", 100);
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error(), ::testing::StartsWith("Impossible d'ouvrir absent.txt : "));
  EXPECT_FALSE(read_file_start("NUL", 100).has_value()) << "a device is no ordinary file";
}

TEST(AudioFile, OpensAnyFileNameForTheDecoder) {
  TempDir dir;
  { std::ofstream(std::filesystem::path(u8"appel été.mp3"), std::ios::binary) << "ID3"; }
  auto file = AudioFile::open("appel été.mp3");
  ASSERT_TRUE(file.has_value()) << file.error();
  // fd() gives the decoder a descriptor, which must be valid, while a missing file fails to open.
  EXPECT_GE(file->fd(), 0);
  EXPECT_FALSE(AudioFile::open("absent.mp3").has_value());
}

}  // namespace
