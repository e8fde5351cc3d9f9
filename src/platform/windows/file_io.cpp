/*
 * Reads the first bytes of a file up to a bound, and saves a file by writing a sibling ".tmp" file
 * and then moving it over the target. Paths go to Windows in UTF-16. A FileReplacement is used in
 * this order: create, then any number of write calls, then one commit or abandon. fd_ holds the
 * open temporary's handle, or -1 once it is closed, and every method checks it first. A failed
 * write sets failed_, so commit then discards the temporary instead of moving a partial file into
 * place.
 */
#include "platform/file_io.hpp"

#include <windows.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "platform/windows/windows_text.hpp"

namespace {

std::string shown(const std::filesystem::path& path) { return narrow(path.native()); }

// The default code is taken at the call, before shown converts the path, so it is still the error
// of the call that failed.
std::string system_error(const char* what, const std::filesystem::path& path, DWORD code = GetLastError()) {
  return fmt::format("{} {} : {}", what, shown(path), system_error_text(code));
}

// Closes the handle when it leaves scope, so each early return in read_file_start releases the
// file.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

HANDLE as_handle(FileReplacement::NativeFile fd) { return reinterpret_cast<HANDLE>(fd); }

}  // namespace

// Both path and mode go from UTF-8 to UTF-16 for _wfopen.
std::FILE* open_file(const std::string& path, const char* mode) { return _wfopen(wide(path).c_str(), wide(mode).c_str()); }

Result<std::vector<std::uint8_t>> read_file_start(const std::filesystem::path& path, std::size_t max_bytes) {
  // Others may go on writing or replacing the file meanwhile.
  Handle file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (file.h == INVALID_HANDLE_VALUE) return fail(system_error("Impossible d'ouvrir", path));
  // A pipe, a console or a device is no ordinary file; a folder does not open at all.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.h) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return fail(fmt::format("{} n'est pas un fichier ordinaire.", shown(path)));

  // The size is built from its two 32-bit halves: high 1 and low 16 give 4294967312.
  const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // Starts at the known size capped by the bound: a 100-byte file with max_bytes 4096 gets a
  // 100-byte buffer.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, max_bytes)));
  std::size_t got = 0;
  // The file may shrink or grow meanwhile: read until its end or the bound.
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() >= max_bytes) break;
      // When the buffer is full but still below the bound, it grows by 64 KiB, capped at the
      // bound: from 100 with bound 4096 it becomes 4096.
      bytes.resize(std::min(max_bytes, bytes.size() + 65536));
    }
    DWORD n = 0;
    // ReadFile takes a DWORD count, so each call asks for at most 2^30 bytes.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 30));
    if (!ReadFile(file.h, bytes.data() + got, wanted, &n, nullptr)) return fail(system_error("Impossible de lire", path));
    // A successful read of zero bytes is the end of the file.
    if (n == 0) break;
    got += n;
  }
  // Drops the unfilled tail if the file shrank.
  bytes.resize(got);
  return bytes;
}

// A second call does nothing, since fd_ is already -1; only the temporary is deleted, never the
// target.
void FileReplacement::abandon() {
  if (fd_ == -1) return;
  CloseHandle(as_handle(fd_));
  fd_ = -1;
  DeleteFileW(temporary_.c_str());
}

Result<FileReplacement> FileReplacement::create(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  // A leftover of a run killed mid-save is overwritten; a link in its place
  // is removed rather than followed.
  const DWORD attributes = GetFileAttributesW(temporary.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    DeleteFileW(temporary.c_str());
  // No sharing while the temporary is written; CREATE_ALWAYS empties a leftover temporary.
  HANDLE h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(system_error("Impossible de créer le fichier", temporary));
  return FileReplacement(target, std::move(temporary), reinterpret_cast<NativeFile>(h));
}

Result<void> FileReplacement::write(std::span<const std::uint8_t> bytes) {
  if (fd_ == -1) return fail("Fichier déjà fermé.");
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    // WriteFile may take fewer bytes than asked; subspan drops what was written and the loop sends
    // the rest.
    if (!WriteFile(as_handle(fd_), bytes.data(), chunk, &n, nullptr)) {
      failed_ = true;
      return fail(system_error("Écriture impossible dans", temporary_));
    }
    bytes = bytes.subspan(n);
  }
  return {};
}

Result<void> FileReplacement::commit() {
  if (fd_ == -1) return fail("Fichier déjà fermé.");
  if (failed_) {
    abandon();
    return fail(fmt::format("Écriture incomplète : {} est gardé tel quel.", shown(target_)));
  }
  // Flushes so the data is on the disk before the target name points to it.
  if (!FlushFileBuffers(as_handle(fd_))) {
    auto error = system_error("Impossible d'écrire sur le disque", temporary_);
    abandon();
    return fail(error);
  }
  // Closes the handle before the move, because the temporary was opened with no sharing.
  CloseHandle(as_handle(fd_));
  fd_ = -1;
  // Written through: the move is on the disk when the call returns.
  if (!MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    auto error = system_error("Impossible de remplacer", target_);
    // fd_ is already -1 here, so any later write or commit reports the file as closed.
    DeleteFileW(temporary_.c_str());
    return fail(error);
  }
  return {};
}
