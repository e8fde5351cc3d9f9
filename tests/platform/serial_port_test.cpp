#include "platform/serial_port.hpp"

#include <gtest/gtest.h>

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

// Each read waits its time-out and no less: ppoll keeps millisecond time-outs honest.
TEST(SerialPort, ReadTimeOutIsAnOrdinaryResultOfTheGivenLength) {
  PtyPair pty;
  for (int timeout_ms : {1, 10}) {
    auto port = SerialPort::open(pty.port_name, 115200, timeout_ms);
    ASSERT_TRUE(port);
    std::uint8_t buf[1024];
    constexpr int reads = 20;
    auto start = Clock::now();
    for (int i = 0; i < reads; ++i) {
      auto n = port->read(buf);
      ASSERT_TRUE(n);
      EXPECT_EQ(*n, 0u);
    }
    auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, reads * std::chrono::milliseconds(timeout_ms));
    EXPECT_LT(elapsed, reads * std::chrono::milliseconds(timeout_ms) + 2s);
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

TEST(SerialPort, ListingNamesDevicePaths) {
  for (const auto& name : list_serial_ports()) EXPECT_EQ(name.rfind("/dev/", 0), 0u) << name;
}
