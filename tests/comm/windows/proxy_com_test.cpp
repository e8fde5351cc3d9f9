// The proxy thread on a Windows COM port, with its 10 ms time-out, answering
// a second program on the other end of a COM pair (see
// tests/platform/windows/serial_port_test.cpp for STATION_TEST_COM_PAIR).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comm/civ.hpp"
#include "comm/message_text.hpp"
#include "comm/proxy_emulator.hpp"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Gathers reads until n bytes have come or 10 s have passed, so a slow reply still arrives whole;
// a failed read ends it early, and the caller then sees a short result in its comparison.
Bytes read_bytes(SerialPort& port, std::size_t n) {
  Bytes out;
  const auto until = std::chrono::steady_clock::now() + 10s;
  std::uint8_t chunk[1024];
  while (out.size() < n && std::chrono::steady_clock::now() < until) {
    auto got = port.read(chunk);
    if (!got) break;
    out.insert(out.end(), chunk, chunk + *got);
  }
  return out;
}

TEST(ProxyOnAComPort, AnswersTheOtherProgramAndForwards) {
  const char* pair = std::getenv("STATION_TEST_COM_PAIR");
  if (!pair) GTEST_SKIP() << "STATION_TEST_COM_PAIR names no COM pair";
  std::istringstream names(pair);
  std::string proxy_end, program_end;
  names >> proxy_end >> program_end;

  // Commands flow from the proxy to this test and events from the test to the proxy; each side
  // keeps one end of each channel.
  auto [command_sender, command_receiver] = make_channel<RadioCommand>();
  auto [event_sender, event_receiver] = make_channel<RadioEvent>();
  StopFlag stop = std::make_shared<std::atomic<bool>>(false);
  auto port = SerialPort::open(proxy_end, 115200, 10);
  ASSERT_TRUE(port.has_value()) << port.error();
  auto program = SerialPort::open(program_end, 115200, 10);
  ASSERT_TRUE(program.has_value()) << program.error();
  // The thread owns the proxy end of the pair and its channel ends; 0x94 is the address that the
  // request frames below are sent to.
  std::thread proxy([&, s = ProxyStart{std::move(*port), command_sender, std::move(event_receiver), stop, 0x94}]() mutable {
    proxy_civ_emulator(std::move(s));
  });

  event_sender.send(RadioEvent::Frequency{7'100'000});
  // A report reaches the proxy at its next pass: ask until the answer has it.
  const Bytes answer = {0xFE, 0xFE, 0xE0, 0x94, 0x03, 0x00, 0x00, 0x10, 0x07, 0x00, 0xFD};
  Bytes got;
  // At most 100 tries, each waiting up to 10 s in read_bytes; the loop ends at the first answer
  // equal to the expected one.
  for (int attempt = 0; attempt < 100 && got != answer; ++attempt) {
    ASSERT_TRUE(program->write_all(Bytes{0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD}).has_value());
    got = read_bytes(*program, answer.size());
  }
  EXPECT_EQ(got, answer);

  // A 0x1C frame must get the short FB reply straight away and must also reach the command channel
  // as a PTT command.
  ASSERT_TRUE(program->write_all(Bytes{0xFE, 0xFE, 0x94, 0xE0, 0x1C, 0x00, 0x01, 0xFD}).has_value());
  EXPECT_EQ(read_bytes(*program, 6), (Bytes{0xFE, 0xFE, 0xE0, 0x94, 0xFB, 0xFD}));
  auto forwarded = command_receiver.recv_for(10s);
  ASSERT_TRUE(forwarded.has_value());
  EXPECT_EQ(describe(*forwarded), "SetPtt 1");

  stop->store(true);
  proxy.join();
}

}  // namespace
