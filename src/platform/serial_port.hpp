#pragma once
// Serial ports: 8 data bits, no parity, one stop bit, no flow control, DTR and
// RTS left low, held exclusively. One time-out bounds reads and writes.
// POSIX termios on Linux; CreateFileW, DCB and COMMTIMEOUTS on Windows.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/result.hpp"

class SerialPort {
 public:
  SerialPort() = default;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  SerialPort(SerialPort&& o) noexcept;
  SerialPort& operator=(SerialPort&& o) noexcept;
  ~SerialPort();

  // Opened for this process alone (Linux: advisory lock and exclusive mode;
  // Windows: no sharing): a port another program holds fails as busy. The
  // error text is the system's own. On Windows "COM3" and "\\.\COM3" both name
  // the port.
  static Result<SerialPort> open(const std::string& name, std::uint32_t baud_rate, int timeout_ms);

  // Writes the whole block, or fails (a time-out is a failure here).
  Result<void> write_all(std::span<const std::uint8_t> data);
  // Waits until written bytes have left.
  Result<void> flush();
  // Reads at most buffer.size() bytes (callers use 1024); 0 means the time-out
  // ran out with nothing to read, which is no error.
  Result<std::size_t> read(std::span<std::uint8_t> buffer);

  // Whether the program at the far end of a virtual cable has let go of it,
  // asked without waiting. On a pseudo-terminal: a hang-up, its other side
  // having no open descriptor left (reads then fail too). On a null-modem
  // pair of COM ports: the peer's DTR, seen here as DSR, dropped after it was
  // seen raised; it reads false again once a program raises it anew. A port
  // that cannot tell (a plain serial line, a peer that never raises DTR)
  // always reads false.
  bool peer_gone();

#ifdef _WIN32
  bool is_open() const { return handle_ != nullptr; }
#else
  bool is_open() const { return fd_ >= 0; }
#endif
  const std::string& name() const { return name_; }
  void close();

 private:
#ifdef _WIN32
  void* handle_ = nullptr;  // the port's HANDLE
  int timeout_ms_ = 0;
  bool dsr_seen_ = false;  // the peer's DTR has been seen raised
#else
  int fd_ = -1;
  int timeout_ms_ = 0;
  bool exclusive_ = false;  // TIOCEXCL set, to be cleared on close
#endif
  std::string name_;
};

// Names of the serial ports present. Linux: device paths first
// ("/dev/ttyUSB0"), then the stable /dev/serial/by-id names when that folder
// exists. Windows: "COM<n>" names in number order, those of the ports class
// (USB adapters and built-in ports) and those of the system's serial-port map
// (virtual pairs among them).
std::vector<std::string> list_serial_ports();
