#include "platform/serial_port.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

std::string errno_text(int err) { return std::system_category().message(err); }

speed_t speed_for(std::uint32_t baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
  }
}

timespec to_timespec(int ms) {
  timespec ts{};
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  return ts;
}

}  // namespace

SerialPort::SerialPort(SerialPort&& o) noexcept
    : fd_(o.fd_), timeout_ms_(o.timeout_ms_), exclusive_(o.exclusive_), name_(std::move(o.name_)) {
  o.fd_ = -1;
  o.exclusive_ = false;
}

SerialPort& SerialPort::operator=(SerialPort&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    timeout_ms_ = o.timeout_ms_;
    exclusive_ = o.exclusive_;
    name_ = std::move(o.name_);
    o.fd_ = -1;
    o.exclusive_ = false;
  }
  return *this;
}

SerialPort::~SerialPort() { close(); }

void SerialPort::close() {
  if (fd_ >= 0) {
    // Exclusive mode stays on the device while another descriptor holds it open.
    if (exclusive_) ioctl(fd_, TIOCNXCL);
    exclusive_ = false;
    ::close(fd_);
    fd_ = -1;
  }
}

Result<SerialPort> SerialPort::open(const std::string& name, std::uint32_t baud_rate, int timeout_ms) {
  const speed_t speed = speed_for(baud_rate);
  if (speed == 0) return fail(errno_text(EINVAL));

  int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno_text(errno));

  SerialPort port;
  port.fd_ = fd;
  port.timeout_ms_ = timeout_ms;
  port.name_ = name;

  // Ours alone: no other program may write into the link. The advisory lock
  // is the one other serial programs take; exclusive mode refuses later opens
  // of the device (except to privileged users, whom the lock still stops).
  if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    return fail(errno_text(errno == EWOULDBLOCK ? EBUSY : errno));  // held: "busy", not "try again"
  if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL) return fail(errno_text(errno));
  port.exclusive_ = true;

  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return fail(errno_text(errno));
  cfmakeraw(&tio);
  tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS | HUPCL);  // HUPCL off: closing must not toggle DTR
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) return fail(errno_text(errno));

  // Keep DTR and RTS low; a pseudo-terminal has no modem lines (ENOTTY/EINVAL).
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) return fail(errno_text(errno));

  return port;
}

Result<void> SerialPort::write_all(std::span<const std::uint8_t> data) {
  if (fd_ < 0) return fail(errno_text(EBADF));
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail(errno_text(errno));
    pollfd pfd{fd_, POLLOUT, 0};
    timespec ts = to_timespec(timeout_ms_);
    int r = ppoll(&pfd, 1, &ts, nullptr);
    if (r < 0 && errno != EINTR) return fail(errno_text(errno));
    if (r == 0) return fail(errno_text(ETIMEDOUT));
    if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) return fail(errno_text(EIO));
  }
  return {};
}

Result<void> SerialPort::flush() {
  if (fd_ < 0) return fail(errno_text(EBADF));
  // tcdrain may block without bound on a stalled line; poll for the output
  // queue to empty instead, within the port's time-out.
  for (int waited = 0;; ++waited) {
    int pending = 0;
    if (ioctl(fd_, TIOCOUTQ, &pending) != 0) return {};  // not a queue we can see: nothing to wait for
    if (pending == 0 || waited >= std::max(timeout_ms_, 1)) return {};
    timespec ts = to_timespec(1);
    ppoll(nullptr, 0, &ts, nullptr);
  }
}

Result<std::size_t> SerialPort::read(std::span<std::uint8_t> buffer) {
  if (fd_ < 0) return fail(errno_text(EBADF));
  pollfd pfd{fd_, POLLIN, 0};
  timespec ts = to_timespec(timeout_ms_);
  int r = ppoll(&pfd, 1, &ts, nullptr);
  if (r < 0) {
    if (errno == EINTR) return std::size_t{0};
    return fail(errno_text(errno));
  }
  if (r == 0) return std::size_t{0};
  if (pfd.revents & POLLNVAL) return fail(errno_text(EBADF));
  ssize_t n = ::read(fd_, buffer.data(), buffer.size());
  if (n > 0) return static_cast<std::size_t>(n);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return std::size_t{0};
  if (n < 0) return fail(errno_text(errno));
  // Readable but nothing read: the other side hung up.
  return fail(errno_text(EIO));
}

bool SerialPort::peer_gone() {
  if (fd_ < 0) return false;
  // The line's modem status is not looked at: with CLOCAL a serial line never
  // hangs up, and a pseudo-terminal has no modem lines.
  pollfd pfd{fd_, 0, 0};
  timespec now{};
  return ppoll(&pfd, 1, &now, nullptr) > 0 && (pfd.revents & POLLHUP);
}

std::vector<std::string> list_serial_ports() {
  namespace fs = std::filesystem;
  std::vector<std::string> ports;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/sys/class/tty", ec)) {
    std::error_code ec2;
    if (fs::exists(entry.path() / "device", ec2)) ports.push_back("/dev/" + entry.path().filename().string());
  }
  std::sort(ports.begin(), ports.end());
  std::vector<std::string> by_id;
  for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", ec)) by_id.push_back(entry.path().string());
  std::sort(by_id.begin(), by_id.end());
  ports.insert(ports.end(), by_id.begin(), by_id.end());
  return ports;
}
