// The Windows serial layer on a COM pair: two COM names whose devices are
// joined like a null-modem cable (under wine, two linked pseudo-terminals
// mapped in the prefix's dosdevices folder). STATION_TEST_COM_PAIR names
// them, "COM11 COM12"; without it the tests are skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/serial_port.hpp"
#include "support/under_wine.hpp"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

std::optional<std::pair<std::string, std::string>> com_pair() {
  const char* names = std::getenv("STATION_TEST_COM_PAIR");
  if (!names) return std::nullopt;
  std::istringstream in(names);
  std::pair<std::string, std::string> pair;
  if (!(in >> pair.first >> pair.second)) return std::nullopt;
  return pair;
}

// Reads until `n` bytes came, or nothing more came for a long while.
Bytes read_bytes(SerialPort& port, std::size_t n, std::chrono::seconds within = 10s) {
  Bytes out;
  const auto until = std::chrono::steady_clock::now() + within;
  std::uint8_t chunk[1024];
  while (out.size() < n && std::chrono::steady_clock::now() < until) {
    auto got = port.read(chunk);
    if (!got) ADD_FAILURE() << got.error();
    if (!got) break;
    out.insert(out.end(), chunk, chunk + *got);
  }
  return out;
}

class ComPair : public testing::Test {
 protected:
  void SetUp() override {
    auto names = com_pair();
    if (!names) GTEST_SKIP() << "STATION_TEST_COM_PAIR names no COM pair";
    names_ = *names;
  }
  SerialPort open(const std::string& name, int timeout_ms) {
    auto port = SerialPort::open(name, 115200, timeout_ms);
    EXPECT_TRUE(port.has_value()) << name << ": " << (port ? "" : port.error());
    return port ? std::move(*port) : SerialPort();
  }
  std::pair<std::string, std::string> names_;
};

TEST_F(ComPair, BlocksCrossTheCableBothWaysWhole) {
  SerialPort radio = open(names_.first, 1);
  SerialPort other_end = open(names_.second, 10);
  ASSERT_TRUE(radio.is_open() && other_end.is_open());

  const Bytes frame = {0xFE, 0xFE, 0x94, 0xE0, 0x05, 0x00, 0x40, 0x07, 0x14, 0x00, 0xFD};
  ASSERT_TRUE(radio.write_all(frame).has_value());
  ASSERT_TRUE(radio.flush().has_value());
  EXPECT_EQ(read_bytes(other_end, frame.size()), frame);

  // The power-on block: 150 bytes FE and a frame, in one write.
  Bytes preamble(150, 0xFE);
  preamble.insert(preamble.end(), {0xFE, 0xFE, 0x94, 0xE0, 0x18, 0x01, 0xFD});
  ASSERT_TRUE(other_end.write_all(preamble).has_value());
  EXPECT_EQ(read_bytes(radio, preamble.size()), preamble);

  // Every byte value passes unchanged: no flow control, no line editing.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(radio.write_all(all).has_value());
  EXPECT_EQ(read_bytes(other_end, all.size()), all);
}

TEST_F(ComPair, AQuietLineIsATimeOutNotAnError) {
  for (int timeout_ms : {1, 10}) {
    SerialPort port = open(names_.first, timeout_ms);
    ASSERT_TRUE(port.is_open());
    std::uint8_t chunk[1024];
    for (int i = 0; i < 5; ++i) {
      auto got = port.read(chunk);
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, 0u);
    }
  }
}

TEST_F(ComPair, APortIsHeldByOneOpenerAtATime) {
  // wine keeps the share mode of files only: a device opened with none is
  // not refused to a second opener there.
  if (under_wine()) GTEST_SKIP() << "wine does not refuse a second opener of a device";
  SerialPort first = open(names_.first, 1);
  ASSERT_TRUE(first.is_open());
  auto second = SerialPort::open(names_.first, 115200, 1);
  ASSERT_FALSE(second.has_value());
  EXPECT_FALSE(second.error().empty());
  first.close();
  EXPECT_TRUE(SerialPort::open(names_.first, 115200, 1).has_value()) << "free again once closed";
}

TEST_F(ComPair, DeviceNamespaceNameOpensTheSamePort) {
  SerialPort port = open("\\\\.\\" + names_.first, 1);
  EXPECT_TRUE(port.is_open());
  EXPECT_EQ(port.name(), "\\\\.\\" + names_.first);
}

TEST(WindowsSerialPort, AbsentPortOrBadSettingFails) {
  const auto absent = SerialPort::open("COM249", 115200, 1);
  ASSERT_FALSE(absent.has_value());
  EXPECT_FALSE(absent.error().empty());
  EXPECT_FALSE(SerialPort::open("COM249", 0, 1).has_value());
  SerialPort closed;
  std::uint8_t chunk[4];
  EXPECT_FALSE(closed.read(chunk).has_value());
  EXPECT_FALSE(closed.write_all(Bytes{1}).has_value());
}

TEST(WindowsSerialPort, ListHoldsOnlyComNames) {
  const auto names = list_serial_ports();
  for (const std::string& name : names) EXPECT_THAT(name, ::testing::MatchesRegex("COM\\d+"));
  std::string shown;
  for (const std::string& name : names) shown += name + " ";
  RecordProperty("ports", shown);
}

}  // namespace
