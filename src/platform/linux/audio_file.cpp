/*
 * Opens and closes the Linux file descriptor that AudioFile owns, with -1 marking an empty or
 * moved-from file.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/audio_playback.hpp"

Result<AudioFile> AudioFile::open(const std::string& path) {
  // O_CLOEXEC keeps the descriptor out of programs this process executes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::error_code(errno, std::system_category()).message());
  return AudioFile(fd);
}

AudioFile& AudioFile::operator=(AudioFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

AudioFile::~AudioFile() {
  if (fd_ >= 0) ::close(fd_);
}
