#include "platform/serial_port.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "support/pty_pair.hpp"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(SerialPort, OpenFailureCarriesTheSystemText) {
  auto port = SerialPort::open("/dev/station-no-such-port", 115200, 1);
  ASSERT_FALSE(port);
  EXPECT_EQ(port.error(), "No such file or directory");
}

TEST(SerialPort, UnsupportedBaudRateIsRefused) {
  PtyPair pty;
  EXPECT_FALSE(SerialPort::open(pty.port_name, 12345, 1));
}

TEST(SerialPort, WritesAndReadsWholeBlocksOverAPseudoTerminal) {
  PtyPair pty;
  auto port = SerialPort::open(pty.port_name, 19200, 10);
  ASSERT_TRUE(port) << port.error();
  std::vector<std::uint8_t> frame{0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD};
  ASSERT_TRUE(port->write_all(frame));
  EXPECT_TRUE(port->flush());
  EXPECT_EQ(pty.read_for(50ms), frame);

  std::vector<std::uint8_t> big(3000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
  pty.write(big);
  std::vector<std::uint8_t> got;
  std::uint8_t chunk[1024];
  auto until = Clock::now() + 2s;
  while (got.size() < big.size() && Clock::now() < until) {
    auto n = port->read(chunk);
    ASSERT_TRUE(n) << n.error();
    EXPECT_LE(*n, sizeof chunk);
    got.insert(got.end(), chunk, chunk + *n);
  }
  EXPECT_EQ(got, big);
}

// Each read waits its time-out and no less, and the time-out counts in
// milliseconds, not in the terminal's tenths of a second: on a busy machine a
// read may come back late, but the quickest of twenty stays far below 100 ms.
TEST(SerialPort, ReadTimeOutIsAnOrdinaryResultOfTheGivenLength) {
  PtyPair pty;
  for (int timeout_ms : {1, 10}) {
    SCOPED_TRACE(timeout_ms);
    auto port = SerialPort::open(pty.port_name, 115200, timeout_ms);
    ASSERT_TRUE(port);
    std::uint8_t buf[1024];
    auto quickest = Clock::duration::max();
    for (int i = 0; i < 20; ++i) {
      const auto start = Clock::now();
      auto n = port->read(buf);
      const auto took = Clock::now() - start;
      ASSERT_TRUE(n);
      EXPECT_EQ(*n, 0u);
      EXPECT_GE(took, std::chrono::milliseconds(timeout_ms));
      quickest = std::min(quickest, took);
    }
    EXPECT_LT(quickest, std::chrono::milliseconds(timeout_ms) + 50ms);
  }
}

TEST(SerialPort, ReadFailsOnceTheOtherSideHangsUp) {
  PtyPair pty;
  auto port = SerialPort::open(pty.port_name, 115200, 1);
  ASSERT_TRUE(port);
  pty.close_slave_keeper();
  pty.close_master();
  std::uint8_t buf[16];
  auto n = port->read(buf);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error(), "Input/output error");
}

// No second program may write into a link: a port held is refused as busy,
// whoever asks, and is free again once closed.
TEST(SerialPort, PortIsHeldExclusivelyUntilClosed) {
  PtyPair pty;
  const std::string busy = std::system_category().message(EBUSY);
  {
    auto first = SerialPort::open(pty.port_name, 115200, 1);
    ASSERT_TRUE(first) << first.error();
    auto second = SerialPort::open(pty.port_name, 115200, 1);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), busy);

    // Moving the port keeps it held; the failed open released nothing of it.
    SerialPort moved = std::move(*first);
    EXPECT_FALSE(SerialPort::open(pty.port_name, 115200, 1));
    ASSERT_TRUE(moved.write_all(std::vector<std::uint8_t>{0xFE, 0xFD}));
    EXPECT_EQ(pty.read_for(50ms), (std::vector<std::uint8_t>{0xFE, 0xFD}));
  }
  auto again = SerialPort::open(pty.port_name, 115200, 1);
  ASSERT_TRUE(again) << again.error();
  again->close();
  EXPECT_TRUE(SerialPort::open(pty.port_name, 115200, 1));
}

// The advisory lock alone keeps out only programs that ask for it; the device
// itself must refuse others. A privileged user passes that refusal, so the
// device's exclusive flag is read through a descriptor of its own.
TEST(SerialPort, DeviceRefusesOtherOpensWhileHeld) {
  PtyPair pty;
  // 1: the device refuses, or lets a privileged user in with the flag shown;
  // 0: it is open to anyone.
  auto exclusive = [&]() -> int {
    const int fd = ::open(pty.port_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno == EBUSY ? 1 : -errno;
    int flag = -1;
    const int r = ioctl(fd, TIOCGEXCL, &flag);
    ::close(fd);
    return r == 0 ? flag : -errno;
  };
  ASSERT_EQ(exclusive(), 0);
  {
    auto held = SerialPort::open(pty.port_name, 115200, 1);
    ASSERT_TRUE(held) << held.error();
    EXPECT_EQ(exclusive(), 1);
    // A second open, refused by the lock, leaves the device's flag alone.
    EXPECT_FALSE(SerialPort::open(pty.port_name, 115200, 1));
    EXPECT_EQ(exclusive(), 1);
    SerialPort moved = std::move(*held);
    EXPECT_EQ(exclusive(), 1);
  }
  EXPECT_EQ(exclusive(), 0);
}

// The proxy's client end of a virtual cable: gone only once nothing holds it.
TEST(SerialPort, PeerGoneOnlyOnceTheOtherSideHasNoDescriptorLeft) {
  PtyPair pty;
  auto port = SerialPort::open(pty.port_name, 115200, 1);
  ASSERT_TRUE(port) << port.error();
  EXPECT_FALSE(port->peer_gone());
  pty.close_slave_keeper();  // the cable's other end still held
  EXPECT_FALSE(port->peer_gone());
  pty.close_master();
  EXPECT_TRUE(port->peer_gone());
  std::uint8_t buf[16];
  EXPECT_FALSE(port->read(buf));
  EXPECT_FALSE(SerialPort().peer_gone());
}

TEST(SerialPort, ListingNamesDevicePaths) {
  for (const auto& name : list_serial_ports()) EXPECT_EQ(name.rfind("/dev/", 0), 0u) << name;
}
