#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/audio_playback.hpp"
#include "platform/windows/windows_text.hpp"

// A C runtime descriptor, as the decoder reads through one; opened from the
// UTF-16 path so that any file name works.
Result<AudioFile> AudioFile::open(const std::string& path) {
  HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(last_error_text());
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return fail(system_error_text(ERROR_TOO_MANY_OPEN_FILES));
  }
  return AudioFile(fd);
}

AudioFile& AudioFile::operator=(AudioFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) _close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

AudioFile::~AudioFile() {
  if (fd_ >= 0) _close(fd_);
}
