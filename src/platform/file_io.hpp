#pragma once
// Reading and replacing the program's own files in the working directory
// without trusting what is found there: a read is bounded and takes regular
// files only, a rewrite never leaves a half-written file in place of the old one.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/result.hpp"

// At most max_bytes from the start of a regular file. Anything else (a FIFO, a
// device, a folder) is refused without waiting on it.
Result<std::vector<std::uint8_t>> read_file_start(const std::filesystem::path& path, std::size_t max_bytes);

// The new content of a file, written beside it ("<name>.tmp" in the same
// folder) and renamed over it once complete and flushed to the disk. Until
// commit() the old file is untouched; a replacement dropped uncommitted, or a
// process killed before the rename, leaves the old file as it was.
class FileReplacement {
 public:
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  FileReplacement(FileReplacement&& o) noexcept;
  FileReplacement& operator=(FileReplacement&& o) noexcept;
  ~FileReplacement();

  static Result<FileReplacement> create(const std::filesystem::path& target);
  Result<void> write(std::span<const std::uint8_t> bytes);
  // Flush, close, rename over the target. Fails, leaving the old file, when any
  // write failed.
  Result<void> commit();

 private:
  FileReplacement(std::filesystem::path target, std::filesystem::path temporary, int fd)
      : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}
  void abandon();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  bool failed_ = false;
};
