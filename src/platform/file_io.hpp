#pragma once
// Reading and replacing the program's own files in the working directory
// without trusting what is found there: a read is bounded and takes regular
// files only, a rewrite never leaves a half-written file in place of the old one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "platform/result.hpp"

// Paths travel as UTF-8 text; these turn them into the system's own form
// and back (on Windows a plain std::string path would be read in the ANSI
// code page).
inline std::filesystem::path utf8_path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
inline std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// std::fopen of a UTF-8 path (Windows: _wfopen of its UTF-16 form); errno
// tells why it failed.
std::FILE* open_file(const std::string& path, const char* mode);

// At most max_bytes from the start of a regular file. Anything else (a FIFO, a
// device, a folder) is refused without waiting on it.
Result<std::vector<std::uint8_t>> read_file_start(const std::filesystem::path& path, std::size_t max_bytes);

// The new content of a file, written beside it ("<name>.tmp" in the same
// folder) and renamed over it once complete and flushed to the disk (Windows:
// MoveFileExW replacing the old file, written through). Until
// commit() the old file is untouched; a replacement dropped uncommitted, or a
// process killed before the rename, leaves the old file as it was. Errors carry
// the system's message alone ("No space left on device").
class FileReplacement {
 public:
#ifdef _WIN32
  using NativeFile = std::intptr_t;  // a HANDLE; -1 is the invalid one
#else
  using NativeFile = int;
#endif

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
  FileReplacement(std::filesystem::path target, std::filesystem::path temporary, NativeFile fd)
      : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}
  void abandon();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  NativeFile fd_ = -1;
  bool failed_ = false;
};
