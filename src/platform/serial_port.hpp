#pragma once
// Serial ports over POSIX termios: 8 data bits, no parity, one stop bit, no
// flow control, DTR and RTS left low, held exclusively. One time-out bounds
// reads and writes.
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

  // Opened for this process alone (advisory lock and exclusive mode): a port
  // another program holds fails as busy. The error text is the system's own.
  static Result<SerialPort> open(const std::string& name, std::uint32_t baud_rate, int timeout_ms);

  // Writes the whole block, or fails (a time-out is a failure here).
  Result<void> write_all(std::span<const std::uint8_t> data);
  // Waits until written bytes have left.
  Result<void> flush();
  // Reads at most buffer.size() bytes (callers use 1024); 0 means the time-out
  // ran out with nothing to read, which is no error.
  Result<std::size_t> read(std::span<std::uint8_t> buffer);

  bool is_open() const { return fd_ >= 0; }
  const std::string& name() const { return name_; }
  void close();

 private:
  int fd_ = -1;
  int timeout_ms_ = 0;
  bool exclusive_ = false;  // TIOCEXCL set, to be cleared on close
  std::string name_;
};

// Names of the serial ports present, device paths first ("/dev/ttyUSB0"), then
// the stable /dev/serial/by-id names when that folder exists.
std::vector<std::string> list_serial_ports();
