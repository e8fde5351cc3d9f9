/*
 * Tests the CI-V proxy emulator in two ways. A Harness calls on_bytes directly and records each
 * forwarded RadioCommand as its describe() text and each reply frame. A ProxyThread runs
 * proxy_civ_emulator on a pseudo-terminal or a socat null-modem cable, with a command channel out,
 * a radio-event channel in and a shared stop flag. Together the tests check four behaviours: read
 * requests are answered from the start state or from the last on_event report; set-frequency
 * requests within the address's range and PTT requests are forwarded and acknowledged with FB;
 * receive bytes are framed and bounded; and a radio the other program left keyed gets exactly one
 * transmit-off. The port tests need POSIX calls and are compiled out on Windows.
 */
#include "comm/proxy_emulator.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/civ.hpp"
#include "comm/message_text.hpp"
#ifndef _WIN32
#include "support/child_process.hpp"
#include "support/pty_pair.hpp"
#include "support/virtual_cable.hpp"
#endif

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

namespace {

// FE FE <to> E0 <body...> FD: a request from the other program.
Bytes request(std::initializer_list<std::uint8_t> body, std::uint8_t to = 0x94, std::uint8_t from = 0xE0) {
  // Header: two FE bytes, the destination, then the sender; the default sender E0 is the
  // controller the emulator serves, and tests pass E1 to play a different controller.
  Bytes f = {0xFE, 0xFE, to, from};
  for (std::uint8_t b : body) f.push_back(b);
  f.push_back(0xFD);
  return f;
}

// Builds an 11-byte set-frequency frame (command 05 plus five BCD bytes, lowest pair first); for
// example 3'650'000 Hz becomes 00 00 65 03 00, as the 7'100'000 and 14'074'000 answers elsewhere
// in this file show for the same layout.
Bytes set_frequency_request(std::uint64_t hz, std::uint8_t to = 0x94) {
  Bytes f = {0xFE, 0xFE, to, 0xE0, 0x05};
  const auto bcd = encode_bcd_frequency(hz);
  f.insert(f.end(), bcd.begin(), bcd.end());
  f.push_back(0xFD);
  return f;
}

// The emulator's FB acknowledgement, addressed back to E0 from the radio address; it is always 6
// bytes, which is why the port tests read 6 or 12 bytes after writes.
Bytes ack(std::uint8_t from = 0x94) { return {0xFE, 0xFE, 0xE0, from, 0xFB, 0xFD}; }

// Joins frames and junk into one buffer so a single on_bytes call or write carries several of
// them.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The emulator without port or thread, recording what it forwards and writes.
struct Harness {
  // The emulator under test, built with the address the test gives, so only frames sent to that
  // address are handled.
  ProxyEmulator proxy;
  // Forwarded commands as describe() text, for example "SetPtt 1", so expectations compare plain
  // strings.
  std::vector<std::string> forwarded;
  // Every reply frame the emulator writes, copied into its own Bytes, in the order written.
  std::vector<Bytes> replies;

  // 0x94 is the default because the start-state and most forwarding cases address that radio.
  explicit Harness(std::uint8_t address = 0x94) : proxy(address) {}

  // One call stands for one read from the port; both callbacks capture by reference and are used
  // only during this call.
  void feed(const Bytes& bytes) {
    proxy.on_bytes(
        bytes, [&](RadioCommand c) { forwarded.push_back(describe(c)); },
        [&](std::span<const std::uint8_t> f) { replies.emplace_back(f.begin(), f.end()); });
  }
};

// With no report yet, the 03 read gets 14'074'000 Hz (BCD 00 40 07 14 00) and the 04 read gets
// mode 01 with filter 01; reads are answered locally and never forwarded.
TEST(ProxyEmulator, AnswersFromItsStartState) {
  Harness h;
  h.feed(request({0x03}));
  h.feed(request({0x04}));
  // Replies swap the addresses: E0 as destination, the radio address 0x94 as sender, then the
  // echoed command byte.
  EXPECT_THAT(h.replies, ElementsAre(Bytes{0xFE, 0xFE, 0xE0, 0x94, 0x03, 0x00, 0x40, 0x07, 0x14, 0x00, 0xFD},
                                     Bytes{0xFE, 0xFE, 0xE0, 0x94, 0x04, 0x01, 0x01, 0xFD}));
  EXPECT_THAT(h.forwarded, IsEmpty());
}

// Only Frequency and Mode reports change what is answered; 7'100'000 Hz becomes 00 00 10 07 00,
// and Mode{05, 02, true} is answered as 05 02 01.
TEST(ProxyEmulator, AnswersWhatTheRadioLastReported) {
  Harness h(0xA2);
  h.proxy.on_event(RadioEvent::Frequency{7'100'000});
  h.proxy.on_event(RadioEvent::Mode{0x05, 0x02, true});
  // Other reports leave the state alone.
  h.proxy.on_event(RadioEvent::Split{true});
  // A 475-level scope line goes to on_event too, and the answers that follow show it changed
  // nothing.
  h.proxy.on_event(RadioEvent::ScopeLine{Bytes(475, 1)});
  h.feed(request({0x03}, 0xA2));
  h.feed(request({0x04}, 0xA2));
  EXPECT_THAT(h.replies, ElementsAre(Bytes{0xFE, 0xFE, 0xE0, 0xA2, 0x03, 0x00, 0x00, 0x10, 0x07, 0x00, 0xFD},
                                     Bytes{0xFE, 0xFE, 0xE0, 0xA2, 0x04, 0x05, 0x02, 0x01, 0xFD}));
  // With the data flag false, the mode answer drops its third byte: 04 00 03 and 8 bytes in all,
  // against 9 when the flag is true.
  h.proxy.on_event(RadioEvent::Mode{0x00, 0x03, false});
  h.feed(request({0x04}, 0xA2));
  EXPECT_EQ(h.replies.back(), (Bytes{0xFE, 0xFE, 0xE0, 0xA2, 0x04, 0x00, 0x03, 0xFD}));
}

struct ForwardCase {
  const char* name;
  std::uint8_t address;
  // Fed whole, in a single on_bytes call.
  Bytes frame;
  // Expected describe() texts; empty means the frame was handled without forwarding anything.
  std::vector<std::string> forwarded;
  bool answered = true;  // with FB
};

// Lets gtest print the case name in failure messages instead of dumping the struct's bytes.
void PrintTo(const ForwardCase& c, std::ostream* os) { *os << c.name; }

class ProxyForwarding : public ::testing::TestWithParam<ForwardCase> {};

// Each case checks forwarding and replies separately: a request can be acknowledged without being
// forwarded, as set_freq_below_lowest, tuner and read_id show.
TEST_P(ProxyForwarding, ForwardsAndAcknowledges) {
  const auto& c = GetParam();
  Harness h(c.address);
  h.feed(c.frame);
  EXPECT_EQ(h.forwarded, c.forwarded);
  if (c.answered) {
    EXPECT_THAT(h.replies, ElementsAre(ack(c.address)));
  } else {
    EXPECT_THAT(h.replies, IsEmpty());
  }
  // No frame in the table leaves bytes behind, whether it was forwarded, only acknowledged or
  // ignored.
  EXPECT_THAT(h.proxy.receive_buffer(), IsEmpty());
  EXPECT_EQ(h.proxy.frequency(), 14'074'000u);  // follows the radio's reports only
}

// Frequencies go through only inside the address's range, bounds included (30'000 to 74'800'000 at
// 0x94); 145 MHz passes only at 0xA2 and 0xA4, and 1'300'000'001 fails at 0x88. Out-of-range or
// short frames are still acknowledged. A 1C 00 value other than 01 is forwarded as SetPtt 0.
// Frames for another address, from E1, from a radio, or without a command byte get no reply.
INSTANTIATE_TEST_SUITE_P(
    Requests, ProxyForwarding,
    ::testing::Values(
        ForwardCase{"set_freq", 0x94, set_frequency_request(7'150'000), {"SetFrequency 7150000"}},
        ForwardCase{"set_freq_lowest", 0x94, set_frequency_request(30'000), {"SetFrequency 30000"}},
        ForwardCase{"set_freq_below_lowest", 0x94, set_frequency_request(29'999), {}},
        ForwardCase{"set_freq_hf_top", 0x94, set_frequency_request(74'800'000), {"SetFrequency 74800000"}},
        ForwardCase{"set_freq_above_hf_top", 0x94, set_frequency_request(74'800'001), {}},
        ForwardCase{"set_freq_2m_on_7300", 0x94, set_frequency_request(145'000'000), {}},
        ForwardCase{"set_freq_2m_on_7610", 0x98, set_frequency_request(145'000'000, 0x98), {}},
        ForwardCase{"set_freq_2m_on_9700", 0xA2, set_frequency_request(145'000'000, 0xA2), {"SetFrequency 145000000"}},
        ForwardCase{"set_freq_top_on_705", 0xA4, set_frequency_request(1'300'000'000, 0xA4),
                    {"SetFrequency 1300000000"}},
        ForwardCase{"set_freq_above_top_on_7100", 0x88, set_frequency_request(1'300'000'001, 0x88), {}},
        ForwardCase{"set_freq_too_short", 0x94, request({0x05, 0x00, 0x40, 0x07, 0x14}), {}},
        ForwardCase{"ptt_on", 0x94, request({0x1C, 0x00, 0x01}), {"SetPtt 1"}},
        ForwardCase{"ptt_off", 0x94, request({0x1C, 0x00, 0x00}), {"SetPtt 0"}},
        ForwardCase{"ptt_other_value", 0x94, request({0x1C, 0x00, 0x02}), {"SetPtt 0"}},
        ForwardCase{"ptt_without_value", 0x94, request({0x1C, 0x00}), {}},
        ForwardCase{"tuner", 0x94, request({0x1C, 0x01, 0x01}), {}},
        ForwardCase{"select_vfo", 0x94, request({0x07, 0x00}), {}},
        ForwardCase{"set_mode", 0x94, request({0x06, 0x03, 0x01}), {}},
        ForwardCase{"read_id", 0x94, request({0x19, 0x00}), {}},
        ForwardCase{"bare_command", 0x94, request({0x15}), {}},
        ForwardCase{"other_radio", 0x94, request({0x03}, 0xA4), {}, false},
        ForwardCase{"other_controller", 0x94, request({0x1C, 0x00, 0x01}, 0x94, 0xE1), {}, false},
        ForwardCase{"answer_of_a_radio", 0x94, {0xFE, 0xFE, 0xE0, 0x94, 0x03, 0xFD}, {}, false},
        ForwardCase{"five_bytes", 0x94, {0xFE, 0xFE, 0x94, 0xE0, 0xFD}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether the other program left the radio keyed, after what it sent: the
// transmit-off to send for it if it goes away now, and only once.
struct KeyedCase {
  // The case name, also used as the gtest parameter name.
  const char* name;
  // Fed one after another, each as its own read.
  std::vector<Bytes> requests;
  // Expected keyed() after all requests; the last 1C 00 value that carried a byte decides it.
  bool keyed;
};
void PrintTo(const KeyedCase& c, std::ostream* os) { *os << c.name; }
class ProxyKeyed : public ::testing::TestWithParam<KeyedCase> {};

TEST_P(ProxyKeyed, ReleaseUnkeysOnlyWhatTheOtherProgramLeftKeyed) {
  const auto& c = GetParam();
  Harness h;
  for (const Bytes& r : c.requests) h.feed(r);
  // keyed() is read before release, so it shows only the effect of the requests.
  EXPECT_EQ(h.proxy.keyed(), c.keyed);
  const auto before = h.forwarded;
  std::vector<std::string> released;
  const auto into_released = [&](RadioCommand command) { released.push_back(describe(command)); };
  // Release returns whether it sent anything, and it sends through its own callback, not the one
  // given to on_bytes.
  EXPECT_EQ(h.proxy.release_transmit(into_released), c.keyed);
  EXPECT_EQ(released, c.keyed ? std::vector<std::string>{"SetPtt 0"} : std::vector<std::string>{});
  EXPECT_FALSE(h.proxy.keyed());
  // The second call finds keyed() already cleared, so nothing more is sent: one transmit-off at
  // most per keying.
  EXPECT_FALSE(h.proxy.release_transmit(into_released));
  EXPECT_EQ(released.size(), c.keyed ? 1u : 0u);
  // Release adds nothing to the on_bytes forward list.
  EXPECT_EQ(h.forwarded, before);
}

// 1C 00 01 keys and 1C 00 00 or 02 unkeys, whichever came last; the tuner request 1C 01, a 1C 00
// without a value and a key request for 0xA4 leave the state as it was.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ProxyKeyed,
    ::testing::Values(KeyedCase{"nothing_sent", {request({0x03})}, false},
                      KeyedCase{"keyed", {request({0x1C, 0x00, 0x01})}, true},
                      KeyedCase{"keyed_then_unkeyed", {request({0x1C, 0x00, 0x01}), request({0x1C, 0x00, 0x00})}, false},
                      KeyedCase{"unkeyed_then_keyed", {request({0x1C, 0x00, 0x00}), request({0x1C, 0x00, 0x01})}, true},
                      KeyedCase{"keyed_then_other_value", {request({0x1C, 0x00, 0x01}), request({0x1C, 0x00, 0x02})},
                                false},
                      KeyedCase{"keyed_then_tuner_off", {request({0x1C, 0x00, 0x01}), request({0x1C, 0x01, 0x00})},
                                true},
                      KeyedCase{"keyed_without_value", {request({0x1C, 0x00})}, false},
                      KeyedCase{"keyed_for_another_radio", {request({0x1C, 0x00, 0x01}, 0xA4)}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The leading 00 42 is skipped as junk before the first FE, both complete frames are handled in
// order, and the trailing lone FE is kept as a possible start of the next frame.
TEST(ProxyEmulator, TwoRequestsInOneReadGetTwoAnswersInOrder) {
  Harness h;
  h.feed(concat({{0x00, 0x42}, request({0x1C, 0x00, 0x01}), request({0x03}), {0xFE}}));
  EXPECT_THAT(h.forwarded, ElementsAre("SetPtt 1"));
  ASSERT_EQ(h.replies.size(), 2u);
  EXPECT_EQ(h.replies[0], ack());
  // Byte 4 of a reply is the echoed command, so 03 marks the frequency answer.
  EXPECT_EQ(h.replies[1][4], 0x03);
  EXPECT_EQ(h.proxy.receive_buffer(), Bytes{0xFE});
}

// The cut after 7 bytes falls inside the BCD digits; the first part is held without a reply and
// completed by the second.
TEST(ProxyEmulator, RequestSplitAcrossReads) {
  const Bytes frame = set_frequency_request(3'650'000);
  Harness h;
  h.feed(Bytes(frame.begin(), frame.begin() + 7));
  EXPECT_THAT(h.replies, IsEmpty());
  h.feed(Bytes(frame.begin() + 7, frame.end()));
  EXPECT_THAT(h.forwarded, ElementsAre("SetFrequency 3650000"));
  EXPECT_THAT(h.replies, ElementsAre(ack()));
}

TEST(ProxyEmulator, BufferKeepsOnlyTheNewestBytes) {
  Harness h;
  // No FE FE pair: nothing frames it, only the bound limits it.
  Bytes junk;
  // i % 0xF0 keeps every byte below 0xF0, so the junk never contains FE and no frame can start in
  // it.
  for (std::size_t i = 0; i < 3000; ++i) junk.push_back(static_cast<std::uint8_t>(i % 0xF0));
  h.feed(junk);
  // 3000 bytes are kept whole, so proxy_buffer_limit is above 3000.
  EXPECT_EQ(h.proxy.receive_buffer().size(), 3000u);
  h.feed(junk);
  // 6000 bytes in all exceed the bound, and the buffer is cut to exactly proxy_buffer_limit.
  ASSERT_EQ(h.proxy.receive_buffer().size(), proxy_buffer_limit);
  const Bytes both = concat({junk, junk});
  // What is kept is the newest tail of everything fed, across both reads.
  EXPECT_EQ(h.proxy.receive_buffer(), Bytes(both.end() - proxy_buffer_limit, both.end()));
  // One read larger than the bound keeps its own tail, and a request behind junk is still answered.
  const Bytes big = concat({Bytes(9000, 0x11), request({0x03})});
  // 9000 filler bytes then a frequency request: after trimming, the request at the end is still
  // parsed, answered once, and the buffer ends empty.
  h.feed(big);
  EXPECT_EQ(h.replies.size(), 1u);
  EXPECT_THAT(h.proxy.receive_buffer(), IsEmpty());
}

TEST(ProxyEmulator, StalledRequestOverTheLimitLosesItsFirstFe) {
  Harness h;
  Bytes stalled = {0x01, 0xFE, 0xFE};
  // 01 FE FE followed by 1097 bytes of 0x22 with no FD: a frame that starts but never ends, 1100
  // bytes in all.
  stalled.resize(1100, 0x22);
  h.feed(stalled);
  // 1100 minus the leading 01 and the first FE gives 1098 bytes.
  ASSERT_EQ(h.proxy.receive_buffer().size(), 1098u);
  // The buffer now starts at the second FE, which 0x22 follows, so there is no longer an FE FE
  // pair at the front.
  EXPECT_EQ(h.proxy.receive_buffer()[0], 0xFE);
  EXPECT_EQ(h.proxy.receive_buffer()[1], 0x22);
}

// The thread on a pseudo-terminal, and behind a null-modem cable; on Windows
// the thread meets COM ports in tests/comm/windows.
#ifndef _WIN32
// --- the thread on a port ---

// The proxy thread with its channels, joined at the end of the test.
struct ProxyThread {
  // The test keeps the receiver to see what the proxy forwards; the proxy gets a copy of the
  // sender.
  std::pair<Sender<RadioCommand>, Receiver<RadioCommand>> commands = make_channel<RadioCommand>();
  // The test keeps the sender to play radio reports; the receiver is moved into the proxy.
  std::pair<Sender<RadioEvent>, Receiver<RadioEvent>> events = make_channel<RadioEvent>();
  // Shared with the proxy thread; the destructor sets it, and so do tests that end the proxy on
  // purpose.
  StopFlag stop = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  // Set by the thread itself only after proxy_civ_emulator returns; ends_within polls it.
  std::atomic<bool> ended{false};

  void start(const std::string& port_name, std::uint8_t address = 0x94) {
    auto port = SerialPort::open(port_name, 115200, 10);
    // On failure the ASSERT leaves start() before any thread is made, so the destructor finds
    // nothing to join.
    ASSERT_TRUE(port) << port.error();
    ProxyStart s{std::move(*port), commands.first, std::move(events.second), stop, address};
    // The lambda captures this, so the ProxyThread must outlive the thread; the destructor's join
    // ensures it.
    thread = std::thread([this, s = std::move(s)]() mutable {
      proxy_civ_emulator(std::move(s));
      ended = true;
    });
  }
  // Every command forwarded within the time.
  std::vector<std::string> forwarded(std::chrono::milliseconds within) {
    std::vector<std::string> out;
    const auto until = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < until) {
      if (auto c = commands.second.recv_for(20ms)) out.push_back(describe(*c));
    }
    return out;
  }
  // Polls ended every 5 ms and returns its final value, true as soon as the thread has returned.
  bool ends_within(std::chrono::milliseconds ms) {
    const auto until = std::chrono::steady_clock::now() + ms;
    while (!ended && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    return ended;
  }
  ~ProxyThread() {
    // The stop flag is set before the join so that a proxy still serving its port leaves its loop
    // and the join can return.
    stop->store(true);
    if (thread.joinable()) thread.join();
  }
};

// Reads from the far end until `n` bytes came or the time ran out.
Bytes read_bytes(int fd, std::size_t n, std::chrono::milliseconds within) {
  Bytes out;
  const auto until = std::chrono::steady_clock::now() + within;
  while (out.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{fd, POLLIN, 0};
    // Each poll waits only the time still left before the overall deadline.
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
    std::uint8_t buf[256];
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got <= 0) break;
    out.insert(out.end(), buf, buf + got);
  }
  return out;
}

void write_bytes(int fd, const Bytes& bytes) {
  // One write must take every byte; the ASSERT ends only this helper, so callers go on after a
  // failure.
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Asks again until the proxy answers `answer`: by then it has taken the
// reports sent to it before. `exchange` writes a request and returns the reply.
bool answers_once_it_knows(const std::function<Bytes(const Bytes&)>& exchange, const Bytes& ask,
                           const Bytes& answer) {
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < until)
    if (exchange(ask) == answer) return true;
  return false;
}

// One request on the far end of a pseudo-terminal, and as many bytes back as `reply_size`.
std::function<Bytes(const Bytes&)> pty_exchange(int fd, std::size_t reply_size) {
  return [fd, reply_size](const Bytes& ask) {
    write_bytes(fd, ask);
    return read_bytes(fd, reply_size, 10s);
  };
}

// With the flag already set, the thread returns and writes nothing to the port.
TEST(ProxyThread, StopFlagAlreadySetEndsAtOnce) {
  PtyPair pty;
  ProxyThread p;
  p.stop->store(true);
  p.start(pty.port_name);
  EXPECT_TRUE(p.ends_within(5s));
  EXPECT_THAT(pty.read_for(50ms), IsEmpty());
}

// The two reports are sent before any request, so once the frequency answer shows 7'100'000 the
// mode report has also been taken.
TEST(ProxyThread, AnswersOnThePortAndForwards) {
  PtyPair pty;
  ProxyThread p;
  p.start(pty.port_name);
  p.events.first.send(RadioEvent::Frequency{7'100'000});
  p.events.first.send(RadioEvent::Mode{0x03, 0x02, false});
  // The reports reach the proxy at one of its next passes, both before a request it reads later.
  const Bytes frequency_answer = {0xFE, 0xFE, 0xE0, 0x94, 0x03, 0x00, 0x00, 0x10, 0x07, 0x00, 0xFD};
  // 11 bytes is the size of a frequency answer.
  ASSERT_TRUE(answers_once_it_knows(pty_exchange(pty.master_fd(), 11), request({0x03}), frequency_answer));
  write_bytes(pty.master_fd(), concat({request({0x03}), request({0x04})}));
  // Two requests in one write get 11 + 8 = 19 bytes back; Mode{03, 02, false} is answered without
  // a data byte.
  EXPECT_EQ(read_bytes(pty.master_fd(), 19, 3s),
            concat({frequency_answer, {0xFE, 0xFE, 0xE0, 0x94, 0x04, 0x03, 0x02, 0xFD}}));
  write_bytes(pty.master_fd(), concat({request({0x1C, 0x00, 0x01}), set_frequency_request(7'150'000)}));
  // Two 6-byte acknowledgements, one for each request.
  EXPECT_EQ(read_bytes(pty.master_fd(), 12, 3s), concat({ack(), ack()}));
  std::vector<std::string> got;
  for (int i = 0; i < 2; ++i) {
    if (auto c = p.commands.second.recv_for(3s)) got.push_back(describe(*c));
  }
  // Commands reach the channel in the order of their requests.
  EXPECT_THAT(got, ElementsAre("SetPtt 1", "SetFrequency 7150000"));
}

TEST(ProxyThread, StopFlagEndsIt) {
  PtyPair pty;
  ProxyThread p;
  p.start(pty.port_name);
  std::this_thread::sleep_for(50ms);
  // With nothing wrong on the port, the thread is still running after 50 ms.
  EXPECT_FALSE(p.ended);
  p.stop->store(true);
  EXPECT_TRUE(p.ends_within(5s));
}

TEST(ProxyThread, ReadErrorEndsIt) {
  PtyPair pty;
  ProxyThread p;
  p.start(pty.port_name);
  std::this_thread::sleep_for(50ms);
  // Closing the master makes the proxy's reads fail, and that alone ends it.
  pty.close_master();  // the slave side now reads EIO
  EXPECT_TRUE(p.ends_within(5s));
  // A read error ends the thread without raising the shared stop flag.
  EXPECT_FALSE(p.stop->load());
}

TEST(ProxyThread, EventsAfterTheWorkerLeftChangeNothing) {
  // The worker's end of the event channel gone: the proxy goes on answering.
  PtyPair pty;
  ProxyThread p;
  p.start(pty.port_name);
  p.events.first.send(RadioEvent::Frequency{10'136'000});
  // Dropping the test's sender closes the event channel after the 10'136'000 report has been sent.
  p.events.first.reset();
  // 10'136'000 Hz in BCD is 00 60 13 10 00.
  const Bytes answer = {0xFE, 0xFE, 0xE0, 0x94, 0x03, 0x00, 0x60, 0x13, 0x10, 0x00, 0xFD};
  ASSERT_TRUE(answers_once_it_knows(pty_exchange(pty.master_fd(), 11), request({0x03}), answer));
  // And keeps answering after it.
  write_bytes(pty.master_fd(), request({0x03}));
  EXPECT_EQ(read_bytes(pty.master_fd(), 11, 3s), answer);
}

// How the other program's session ends, and what the radio must get then.
struct SessionEndCase {
  const char* name;
  // Each request here gets a 6-byte acknowledgement.
  std::vector<Bytes> requests;  // each one acknowledged before the next
  bool client_leaves;           // else the link stops the proxy
  // Expected in order, including the client's own SetPtt commands and any transmit-off the proxy
  // adds at the end.
  std::vector<std::string> forwarded;
  // Expected as the whole stderr output, with a newline added; nullptr means stderr stays empty.
  const char* line;             // on the standard error stream, or none
};
void PrintTo(const SessionEndCase& c, std::ostream* os) { *os << c.name; }
class ProxySessionEnd : public ::testing::TestWithParam<SessionEndCase> {};

TEST_P(ProxySessionEnd, KeyedRadioIsUnkeyedOnceWhenNobodyIsLeftToDoIt) {
  const auto& c = GetParam();
  PtyPair pty;
  ProxyThread p;
  p.start(pty.port_name);
  for (const Bytes& r : c.requests) {
    write_bytes(pty.master_fd(), r);
    // The proxy forwards before it answers: the command is on its way now.
    ASSERT_EQ(read_bytes(pty.master_fd(), 6, 3s), ack());
  }

  // Captured before the session ends, so the proxy's end line is caught.
  testing::internal::CaptureStderr();
  if (c.client_leaves) {
    pty.close_slave_keeper();
    pty.close_master();  // the other program's end closed: nothing holds it now
  } else {
    p.stop->store(true);
  }
  // Everything, the transmit-off included, within a second of the end.
  std::vector<std::string> got;
  const auto until = std::chrono::steady_clock::now() + 1s;
  // Stops as soon as the expected count has arrived, or after 1 s.
  while (got.size() < c.forwarded.size() && std::chrono::steady_clock::now() < until) {
    if (auto command = p.commands.second.recv_for(10ms)) got.push_back(describe(*command));
  }
  const bool ended = p.ends_within(5s);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ended);
  EXPECT_EQ(got, c.forwarded);
  // Checked after the thread has ended, so a second transmit-off would already be in the channel.
  EXPECT_FALSE(p.commands.second.try_recv()) << "more than the radio needed";
  EXPECT_EQ(err, c.line ? std::string(c.line) + "\n" : std::string());
}

// A client that keyed and left, and a keyed link that was stopped, each get one SetPtt 0 and their
// own stderr line; a client that unkeyed itself gets no extra command and no line; tuner use alone
// forwards nothing.
INSTANTIATE_TEST_SUITE_P(
    Ends, ProxySessionEnd,
    ::testing::Values(
        SessionEndCase{"keyed_client_leaves", {request({0x1C, 0x00, 0x01})}, true, {"SetPtt 1", "SetPtt 0"},
                       proxy_client_gone_text},
        SessionEndCase{"keyed_when_the_link_stops", {request({0x1C, 0x00, 0x01})}, false, {"SetPtt 1", "SetPtt 0"},
                       proxy_stopped_keyed_text},
        SessionEndCase{"client_unkeyed_itself_then_leaves",
                       {request({0x1C, 0x00, 0x01}), request({0x1C, 0x00, 0x00})}, true, {"SetPtt 1", "SetPtt 0"},
                       nullptr},
        SessionEndCase{"client_unkeyed_itself_then_the_link_stops",
                       {request({0x1C, 0x00, 0x01}), request({0x1C, 0x00, 0x00})}, false, {"SetPtt 1", "SetPtt 0"},
                       nullptr},
        SessionEndCase{"client_never_keyed_leaves", {request({0x1C, 0x01, 0x01})}, true, {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A client that keeps the port open and stays quiet has not gone away.
TEST(ProxyThread, QuietClientKeepsItsTransmitter) {
  PtyPair pty;
  ProxyThread p;
  p.start(pty.port_name);
  write_bytes(pty.master_fd(), request({0x1C, 0x00, 0x01}));
  ASSERT_EQ(read_bytes(pty.master_fd(), 6, 3s), ack());
  // Only the keeper is closed; the master stays open, so the port is still held.
  pty.close_slave_keeper();  // the other program still holds its end
  // For the whole 300 ms window, only the client's own key command arrives, with no transmit-off.
  EXPECT_THAT(p.forwarded(300ms), ElementsAre("SetPtt 1"));
  EXPECT_FALSE(p.ended);
}

// --- a virtual null-modem cable (socat) with an outside CI-V program ---

class NullModem : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary directory holding socat's two linked pty paths and its log.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "station-proxy-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer, so pattern then holds the created directory.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    proxy_end_ = (dir_ / "proxy").string();
    program_end_ = (dir_ / "program").string();
    socat_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"socat", "-d", "-d", "pty,raw,echo=0,link=" + proxy_end_,
                                 "pty,raw,echo=0,link=" + program_end_},
        false, (dir_ / "socat.log").string());
    // socat makes the links some time after it starts, so this waits for both paths, checking
    // every 10 ms for up to 10 s.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!(std::filesystem::exists(proxy_end_) && std::filesystem::exists(program_end_)) &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(std::filesystem::exists(proxy_end_) && std::filesystem::exists(program_end_)) << "socat made no pair";
  }
  void TearDown() override {
    // The proxy thread is stopped and joined before socat_ is released, so it never runs on a
    // cable that is gone.
    proxy_.reset();
    socat_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path dir_;
  std::string proxy_end_;
  std::string program_end_;
  std::unique_ptr<ChildProcess> socat_;
  // Made for each test, but its thread runs only after a test calls start.
  std::unique_ptr<ProxyThread> proxy_ = std::make_unique<ProxyThread>();

  // Through the cable from the program's end, until the proxy answers the
  // frequency request with `hz`.
  bool proxy_knows_frequency(std::uint64_t hz) {
    auto port = SerialPort::open(program_end_, 115200, 10);
    if (!port) return false;
    // Reply header E0 from 94 with the 03 command, then the BCD digits and FD.
    Bytes answer = {0xFE, 0xFE, 0xE0, 0x94, 0x03};
    const auto bcd = encode_bcd_frequency(hz);
    answer.insert(answer.end(), bcd.begin(), bcd.end());
    answer.push_back(0xFD);
    return answers_once_it_knows(
        [&](const Bytes& ask) {
          Bytes got;
          // A failed write returns nothing, which never equals the answer, so the loop tries
          // again.
          if (!port->write_all(ask)) return got;
          std::array<std::uint8_t, 64> chunk{};
          const auto until = std::chrono::steady_clock::now() + 10s;
          // Reads in 64-byte chunks until the reply is as long as the expected answer, or 10 s
          // pass.
          while (got.size() < answer.size() && std::chrono::steady_clock::now() < until)
            if (auto n = port->read(chunk); n && *n > 0) got.insert(got.end(), chunk.begin(), chunk.begin() + *n);
          return got;
        },
        request({0x03}), answer);
  }
};

TEST_F(NullModem, OwnClientGetsAnswersThroughTheCable) {
  proxy_->start(proxy_end_);
  proxy_->events.first.send(RadioEvent::Frequency{21'074'000});
  ASSERT_TRUE(proxy_knows_frequency(21'074'000));
  auto port = SerialPort::open(program_end_, 115200, 10);
  ASSERT_TRUE(port) << port.error();
  // A frequency read and a transmit-off in one write: an 11-byte answer and a 6-byte
  // acknowledgement, 17 bytes in all.
  ASSERT_TRUE(port->write_all(concat({request({0x03}), request({0x1C, 0x00, 0x00})})));
  Bytes got;
  std::array<std::uint8_t, 256> chunk{};
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (got.size() < 17 && std::chrono::steady_clock::now() < until) {
    if (auto n = port->read(chunk); n && *n > 0) got.insert(got.end(), chunk.begin(), chunk.begin() + *n);
  }
  // 21'074'000 Hz shows as 00 40 07 21 00.
  EXPECT_EQ(got, concat({{0xFE, 0xFE, 0xE0, 0x94, 0x03, 0x00, 0x40, 0x07, 0x21, 0x00, 0xFD}, ack()}));
  // The transmit-off is forwarded even though this client never keyed the radio.
  EXPECT_THAT(proxy_->forwarded(200ms), ElementsAre("SetPtt 0"));
}

TEST_F(NullModem, RigctlReadsReportsAndItsCommandsReachTheRadio) {
  proxy_->start(proxy_end_);
  proxy_->events.first.send(RadioEvent::Frequency{14'230'000});
  proxy_->events.first.send(RadioEvent::Mode{0x00, 0x02, false});  // LSB, filter 2
  ASSERT_TRUE(proxy_knows_frequency(14'230'000));  // and so the mode sent before the request

  ChildProcess rigctl({"rigctl", "-m", "3060", "-r", program_end_, "-s", "115200", "-C", "civaddr=0x94", "-C",
                       "timeout=300", "-C", "retry=0", "-C", "cache_timeout=0", "f", "m", "F", "7150000", "T", "1",
                       "T", "0"});
  // Waits up to 60 s for rigctl to exit and takes its output.
  const std::string out = rigctl.wait(60s);
  // rigctl exits 0 even when a command fails; failures show as "error" lines.
  EXPECT_EQ(rigctl.exit_status(), 0) << out;
  // The f and m commands print the reported frequency and the mode Mode{00, 02} stands for, one
  // per line.
  EXPECT_THAT(out, HasSubstr("14230000\nLSB\n")) << out;
  EXPECT_THAT(out, ::testing::Not(HasSubstr("error"))) << out;

  // At open, this backend finds the current VFO by swapping (07 B0, not
  // forwarded) and, seeing both VFOs alike, by setting 100 Hz higher and back:
  // those two set-frequency writes reach the radio before the test's own.
  const std::vector<std::string> got = proxy_->forwarded(300ms);
  // The last three forwarded commands are the test's own F and T commands, in order.
  ASSERT_GE(got.size(), 3u) << ::testing::PrintToString(got);
  EXPECT_THAT(std::vector<std::string>(got.end() - 3, got.end()),
              ElementsAre("SetFrequency 7150000", "SetPtt 1", "SetPtt 0"));
  // Everything before them can only be the backend's probing writes, one of the two frequencies.
  for (std::size_t i = 0; i + 3 < got.size(); ++i) {
    EXPECT_THAT(got[i], ::testing::AnyOf("SetFrequency 14230100", "SetFrequency 14230000")) << i;
  }
}

// --- a virtual null-modem cable that shows the other program going away ---

// Programs that key the radio through the virtual port and go away without
// unkeying it: a raw one that writes its frame and closes at once, and rigctl.
struct LeavingClient {
  const char* name;
  // Returns only after the client has closed its end of the port.
  void (*run)(const std::string& port);
};
void PrintTo(const LeavingClient& c, std::ostream* os) { *os << c.name; }
class ProxyLeavingClient : public ::testing::TestWithParam<LeavingClient> {};

TEST_P(ProxyLeavingClient, RadioIsUnkeyedWithinASecondOfTheClose) {
  VirtualCable cable;
  ProxyThread p;
  p.start(cable.proxy_end);
  testing::internal::CaptureStderr();
  GetParam().run(cable.client_end);
  // The one-second limit counts from the client's return.
  const auto closed = std::chrono::steady_clock::now();

  std::vector<std::string> got;
  // Takes commands until a SetPtt 0 arrives or a second has passed since the close.
  while (got.empty() || got.back() != "SetPtt 0") {
    // Each wait is only the time that remains, so the loop never waits past the second.
    const auto left = 1s - (std::chrono::steady_clock::now() - closed);
    if (left <= 0s) break;
    if (auto command = p.commands.second.recv_for(left)) got.push_back(describe(*command));
  }
  // Waiting for the thread to end ensures its stderr line is printed before capture stops.
  EXPECT_TRUE(p.ends_within(5s));  // its line printed
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_GE(got.size(), 2u) << ::testing::PrintToString(got);
  // The key command comes just before the final transmit-off.
  EXPECT_EQ(got[got.size() - 2], "SetPtt 1") << ::testing::PrintToString(got);
  EXPECT_EQ(got.back(), "SetPtt 0");
  EXPECT_THAT(err, HasSubstr(proxy_client_gone_text));
  EXPECT_TRUE(cable.hung_up());
}

INSTANTIATE_TEST_SUITE_P(
    Clients, ProxyLeavingClient,
    ::testing::Values(LeavingClient{"raw",
                                    [](const std::string& port) {
                                      // O_NOCTTY keeps the pty from becoming the test process's
                                      // controlling terminal.
                                      const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY);
                                      ASSERT_GE(fd, 0) << port;
                                      write_bytes(fd, request({0x1C, 0x00, 0x01}));
                                      ::close(fd);
                                    }},
                      LeavingClient{"rigctl",
                                    [](const std::string& port) {
                                      // rigctl keys the radio with T 1 and exits without unkeying
                                      // it.
                                      ChildProcess rigctl({"rigctl", "-m", "3073", "-r", port, "-s", "115200", "-c",
                                                           "148", "T", "1"});
                                      const std::string out = rigctl.wait(60s);
                                      EXPECT_EQ(rigctl.exit_status(), 0) << out;
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

#endif  // _WIN32

}  // namespace
