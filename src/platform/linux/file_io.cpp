#include "platform/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

namespace {

std::string system_error(const char* what, const std::filesystem::path& path) {
  return fmt::format("{} {} : {}", what, path.string(), std::strerror(errno));
}

// The system's own message, as the windows that report a file error show it.
std::string system_message() { return std::strerror(errno); }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::FILE* open_file(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

Result<std::vector<std::uint8_t>> read_file_start(const std::filesystem::path& path, std::size_t max_bytes) {
  // Non-blocking, so that opening a FIFO with no writer returns at once.
  Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) return fail(system_error("Impossible d'ouvrir", path));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return fail(system_error("Impossible de lire", path));
  if (!S_ISREG(st.st_mode)) return fail(fmt::format("{} n'est pas un fichier ordinaire.", path.string()));

  const std::size_t expected = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  std::vector<std::uint8_t> bytes(std::min(expected, max_bytes));
  std::size_t got = 0;
  // The file may shrink or grow meanwhile: read until its end or the bound.
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() >= max_bytes) break;
      bytes.resize(std::min(max_bytes, bytes.size() + 65536));
    }
    const ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_error("Impossible de lire", path));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

void FileReplacement::abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
}

Result<FileReplacement> FileReplacement::create(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  // A leftover of a run killed mid-save is overwritten; a link in its place is not followed.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return fail(system_message());
  // The new file keeps the access rights of the one it replaces.
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::fchmod(fd, st.st_mode & 07777);
  return FileReplacement(target, std::move(temporary), fd);
}

Result<void> FileReplacement::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return fail("Fichier déjà fermé.");
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return fail(system_message());
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> FileReplacement::commit() {
  if (fd_ < 0) return fail("Fichier déjà fermé.");
  if (failed_) {
    abandon();
    return fail(fmt::format("Écriture incomplète : {} est gardé tel quel.", target_.string()));
  }
  if (::fsync(fd_) != 0) {
    auto error = system_message();
    abandon();
    return fail(error);
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    auto error = system_message();
    ::unlink(temporary_.c_str());
    return fail(error);
  }
  // The rename itself reaches the disk with the folder's entry.
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) (void)::fsync(dir.fd);
  return {};
}
