/*
 * Tests read_file_start, which returns at most the given number of bytes from the start of a
 * regular file and refuses anything else without blocking. It also tests FileReplacement, where
 * writes stay invisible at the target path until commit replaces the file in one step. A dropped
 * or committed replacement leaves no data.tmp behind, a commit keeps the replaced file's access
 * rights, and a second commit fails.
 */
#include "platform/file_io.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // An empty second iterator reads to the end of the file.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ReadFileStart, ReadsUpToTheBound) {
  TempDir dir;
  write_file("f", "0123456789");
  EXPECT_EQ(read_file_start("f", 4).value(), bytes_of("0123"));
  EXPECT_EQ(read_file_start("f", 10).value(), bytes_of("0123456789"));
  // A bound past the end just returns the whole file.
  EXPECT_EQ(read_file_start("f", 1'000'000).value(), bytes_of("0123456789"));
  EXPECT_EQ(read_file_start("f", 0).value(), Bytes{});
  write_file("empty", "");
  EXPECT_EQ(read_file_start("empty", 100).value(), Bytes{});

  // A huge sparse file costs only the bound.
  write_file("sparse", "ab");
  // 1 << 34 bytes is 16 GiB, almost all of it a hole, so reading the whole file would be very
  // slow.
  std::filesystem::resize_file("sparse", 1ull << 34);
  const auto start = read_file_start("sparse", 3);
  ASSERT_TRUE(start);
  // The third byte lies in the hole and reads as 0.
  EXPECT_EQ(*start, (Bytes{'a', 'b', 0}));
}

TEST(ReadFileStart, RefusesWhatIsNotARegularFileWithoutWaiting) {
  TempDir dir;
  EXPECT_FALSE(read_file_start("absent", 10));
  std::filesystem::create_directory("folder");
  EXPECT_FALSE(read_file_start("folder", 10));
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  // Opening a FIFO for reading blocks until a writer appears, so the read runs on its own thread
  // with a 20 s limit.
  auto read = std::async(std::launch::async, [] { return read_file_start("fifo", 10).has_value(); });
  if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the read waits for a writer";
    ::close(::open("fifo", O_WRONLY));
  }
  EXPECT_FALSE(read.get());
  // A character device is not a regular file and is refused.
  EXPECT_FALSE(read_file_start("/dev/zero", 10));
}

TEST(FileReplacement, OldContentStaysUntilTheCommit) {
  TempDir dir;
  // The unusual mode 0600 lets the test see whether the commit kept the rights.
  write_file("data", "old");
  ::chmod("data", 0600);
  {
    auto file = FileReplacement::create("data");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write(bytes_of("new content")));
    // Written bytes are not visible at the target path before commit.
    EXPECT_EQ(file_bytes("data"), bytes_of("old"));
  }  // dropped uncommitted
  EXPECT_EQ(file_bytes("data"), bytes_of("old"));
  EXPECT_FALSE(std::filesystem::exists("data.tmp"));

  auto file = FileReplacement::create("data");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write(bytes_of("new ")));
  ASSERT_TRUE(file->write(bytes_of("content")));
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(file_bytes("data"), bytes_of("new content"));
  EXPECT_FALSE(std::filesystem::exists("data.tmp"));
  struct stat st {};
  ASSERT_EQ(::stat("data", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the access rights of the replaced file
  // A replacement commits at most once.
  EXPECT_FALSE(file->commit());

  // A first file is created the same way.
  auto fresh = FileReplacement::create("fresh");
  ASSERT_TRUE(fresh && fresh->commit());
  EXPECT_TRUE(std::filesystem::exists("fresh"));
  // A missing parent directory fails already at create.
  EXPECT_FALSE(FileReplacement::create("absent/data"));
}

}  // namespace
