/*
 * Checks that parse_replies turns bytes received from a radio into RadioEvent values and keeps its
 * ParserState right. A Harness owns a ParserState set up for one address, appends each read to
 * receive_buffer, runs parse_replies and returns the describe() text of the events that call
 * emitted. A table of single frames covers decoding per command and the sender checks. Further
 * tests cover link refresh and power-on state, tx_active, framing within and across reads, the
 * buffer limit, and the joining of scope waveform pieces into one line. The last tests check the
 * order in which emit_radio_event sends to the GUI, calls the repaint callback and sends to the
 * proxy.
 */
#include "comm/reply_parser.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "comm/civ.hpp"
#include "comm/message_text.hpp"

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

namespace {

// FE FE E0 <from> <body...> FD: a frame from the radio to us.
Bytes reply(std::uint8_t from, std::initializer_list<std::uint8_t> body) {
  Bytes f = {0xFE, 0xFE, 0xE0, from};
  for (std::uint8_t b : body) f.push_back(b);
  f.push_back(0xFD);
  return f;
}
// 0x94 matches the Harness default civ_address, so frames built here pass the sender check unless
// a case sets another address.
Bytes from_7300(std::initializer_list<std::uint8_t> body) { return reply(0x94, body); }

// The destination defaults to E0, the controller byte reply() also uses. Cases pass 0x00 for the
// broadcast transceive frame and 0xE1 for a frame meant for another controller.
// encode_bcd_frequency supplies the digits, so expectations can be written in plain hertz.
Bytes frequency_frame(std::uint8_t command, std::uint8_t from, std::uint64_t hz, std::uint8_t to = 0xE0) {
  Bytes f = {0xFE, 0xFE, to, from, command};
  auto bcd = encode_bcd_frequency(hz);
  f.insert(f.end(), bcd.begin(), bcd.end());
  f.push_back(0xFD);
  return f;
}

// Joins byte runs in order, so one feed can carry several frames, junk and partial tails, just as
// a single read would.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The parser over a fixed state, recording the events it emits.
struct Harness {
  ParserState state;
  std::vector<RadioEvent> events;
  // Set to one hour so a test can tell whether a frame moved last_valid_frame: feed defaults to
  // two hours, and an unchanged value still equals start.
  Instant start = Instant(1h);

  explicit Harness(std::uint8_t address = 0x94) {
    state.civ_address = address;
    // The frequency limit follows the address, which is how the table checks ranges per address
    // with the same frame builder.
    state.max_frequency = max_frequency_for_civ_address(address);
    state.last_valid_frame = start;
  }

  std::vector<std::string> feed(const Bytes& bytes, Instant now = Instant(2h)) {
    // Appends rather than replaces, so bytes left by an earlier feed join this read, as the
    // split-frame and limit tests need.
    state.receive_buffer.insert(state.receive_buffer.end(), bytes.begin(), bytes.end());
    // Only events emitted by this call are described, so each feed result stands alone while
    // events keeps the whole history.
    const std::size_t before = events.size();
    parse_replies(state, now, [&](RadioEvent e) { events.push_back(std::move(e)); });
    std::vector<std::string> out;
    for (std::size_t i = before; i < events.size(); ++i) out.push_back(describe(events[i]));
    return out;
  }
};

// One table row: a frame, the describe() lines it must yield, and the state it is fed under.
struct Case {
  const char* name;
  Bytes frame;
  std::vector<std::string> events;  // empty: nothing
  // Defaults to the address from_7300 uses; a row that sets another address must also build its
  // frame from that address.
  std::uint8_t address = 0x94;
  // Copied into state.sent_data_mode before feeding; mode_long_data_off sets it true to show that
  // the long reply's own data byte wins.
  bool sent_data_mode = false;
};

const std::vector<Case>& cases() {
  // Worked readings of the rows. The five frequency bytes 00 40 07 14 00 are BCD pairs, least
  // significant first, giving 14074000. The two level bytes 01 28 read as 128, while 09 99 would
  // be 999 and is clamped to 255. A lone level byte FF reads each nibble as a digit, 15 x 10 + 15
  // = 165, with no clamp.
  static const std::vector<Case> table = {
      // Frequency: reply 03 and transceive 00, within the model's range, both ends inclusive.
      {"freq_reply", from_7300({0x03, 0x00, 0x40, 0x07, 0x14, 0x00}), {"Frequency 14074000"}},
      {"freq_transceive_broadcast", frequency_frame(0x00, 0x94, 7'100'000, 0x00), {"Frequency 7100000"}},
      {"freq_transceive_to_us", frequency_frame(0x00, 0x94, 3'650'000), {"Frequency 3650000"}},
      {"freq_lowest", frequency_frame(0x03, 0x94, 30'000), {"Frequency 30000"}},
      {"freq_below_lowest", frequency_frame(0x03, 0x94, 29'999), {}},
      {"freq_hf_top", frequency_frame(0x03, 0x94, 74'800'000), {"Frequency 74800000"}},
      {"freq_above_hf_top", frequency_frame(0x03, 0x94, 74'800'001), {}},
      {"freq_2m_on_hf_radio", frequency_frame(0x00, 0x94, 145'500'000, 0x00), {}},
      {"freq_2m_on_7610", frequency_frame(0x03, 0x98, 145'000'000), {}, 0x98},
      {"freq_2m_on_9700", frequency_frame(0x03, 0xA2, 145'000'000), {"Frequency 145000000"}, 0xA2},
      {"freq_23cm_top_on_9700", frequency_frame(0x03, 0xA2, 1'300'000'000), {"Frequency 1300000000"}, 0xA2},
      {"freq_above_top_on_9700", frequency_frame(0x03, 0xA2, 1'300'000'001), {}, 0xA2},
      {"freq_below_lowest_on_705", frequency_frame(0x03, 0xA4, 29'999), {}, 0xA4},
      {"freq_2m_on_705", frequency_frame(0x00, 0xA4, 144'300'000, 0x00), {"Frequency 144300000"}, 0xA4},
      {"freq_70cm_on_7100", frequency_frame(0x03, 0x88, 432'100'000), {"Frequency 432100000"}, 0x88},
      {"freq_too_short", from_7300({0x03, 0x00, 0x40, 0x07, 0x14}), {}},
      // Mode: the short report takes DATA from the last command.
      {"mode_short", from_7300({0x04, 0x01, 0x02}), {"Mode 1 2 false"}},
      {"mode_short_data_on", from_7300({0x04, 0x01, 0x02}), {"Mode 1 2 true"}, 0x94, true},
      {"mode_long", from_7300({0x04, 0x01, 0x01, 0x03}), {"Mode 1 3 true"}, 0x94, false},
      {"mode_long_data_off", from_7300({0x04, 0x00, 0x00, 0x01}), {"Mode 0 1 false"}, 0x94, true},
      {"mode_transceive_fm", from_7300({0x01, 0x05, 0x01}), {"Mode 5 1 false"}},
      {"mode_cw", from_7300({0x04, 0x03, 0x01}), {"Mode 3 1 false"}},
      {"mode_am", from_7300({0x04, 0x02, 0x02}), {"Mode 2 2 false"}},
      {"mode_rtty_ignored", from_7300({0x04, 0x04, 0x01}), {}},
      {"mode_cwr_ignored", from_7300({0x04, 0x07, 0x01}), {}},
      {"mode_too_short", from_7300({0x04, 0x01}), {}},
      // VFO, split, attenuator.
      {"vfo_a", from_7300({0x07, 0x00}), {"ActiveVfo A"}},
      {"vfo_b", from_7300({0x07, 0x01}), {"ActiveVfo B"}},
      {"vfo_other", from_7300({0x07, 0x02}), {}},
      {"split_on", from_7300({0x0F, 0x01}), {"Split true"}},
      {"split_off", from_7300({0x0F, 0x00}), {"Split false"}},
      {"att_on", from_7300({0x11, 0x20}), {"Attenuator true"}},
      {"att_off", from_7300({0x11, 0x00}), {"Attenuator false"}},
      {"vfo_too_short", from_7300({0x07}), {}},
      // Levels: one data byte read alone, two or more by the clamped big-endian form.
      {"af_gain", from_7300({0x14, 0x01, 0x01, 0x28}), {"AfGain 128"}},
      {"rf_gain", from_7300({0x14, 0x02, 0x02, 0x55}), {"RfGain 255"}},
      {"squelch", from_7300({0x14, 0x03, 0x00, 0x10}), {"Squelch 10"}},
      {"nr_level", from_7300({0x14, 0x06, 0x00, 0x80}), {"NoiseReductionLevel 80"}},
      {"rf_power", from_7300({0x14, 0x0A, 0x01, 0x28}), {"RfPower 128"}},
      {"mic_gain", from_7300({0x14, 0x0B, 0x00, 0x50}), {"MicGain 50"}},
      {"comp_level", from_7300({0x14, 0x0E, 0x01, 0x00}), {"CompLevel 100"}},
      {"nb_level", from_7300({0x14, 0x12, 0x00, 0x05}), {"NoiseBlankerLevel 5"}},
      {"monitor_level", from_7300({0x14, 0x15, 0x02, 0x00}), {"MonitorLevel 200"}},
      {"level_clamped", from_7300({0x14, 0x01, 0x09, 0x99}), {"AfGain 255"}},
      {"level_single_byte", from_7300({0x14, 0x01, 0x45}), {"AfGain 45"}},
      {"level_single_byte_unclamped", from_7300({0x14, 0x01, 0xFF}), {"AfGain 165"}},
      {"level_unknown_sub", from_7300({0x14, 0x07, 0x01, 0x28}), {}},
      {"level_too_short", from_7300({0x14, 0x01}), {}},
      // Meters.
      {"meter_one_byte", from_7300({0x15, 0x02, 0x45}), {"Meter 02 45"}},
      {"meter_two_bytes", from_7300({0x15, 0x02, 0x01, 0x20}), {"Meter 02 120"}},
      {"meter_swr_clamped", from_7300({0x15, 0x12, 0x02, 0x56}), {"Meter 12 255"}},
      {"meter_any_sub", from_7300({0x15, 0x7A, 0x00, 0x07}), {"Meter 7A 7"}},
      // Function switches.
      {"preamp", from_7300({0x16, 0x02, 0x02}), {"Preamp 2"}},
      {"agc", from_7300({0x16, 0x12, 0x03}), {"Agc 3"}},
      {"nb_on", from_7300({0x16, 0x22, 0x01}), {"NoiseBlanker true"}},
      {"nr_off", from_7300({0x16, 0x40, 0x00}), {"NoiseReduction false"}},
      {"function_unknown", from_7300({0x16, 0x44, 0x01}), {}},
      {"function_without_value", from_7300({0x16, 0x02}), {}},
      // USB audio levels.
      {"usb_rx", from_7300({0x1A, 0x05, 0x00, 0x60, 0x01, 0x28}), {"UsbRxLevel 128"}},
      {"usb_tx", from_7300({0x1A, 0x05, 0x00, 0x65, 0x00, 0x50}), {"UsbTxLevel 50"}},
      {"usb_other_item", from_7300({0x1A, 0x05, 0x00, 0x61, 0x01, 0x28}), {}},
      {"data_mode_report_ignored", from_7300({0x1A, 0x06, 0x01, 0x01}), {}},
      {"usb_too_short", from_7300({0x1A, 0x05, 0x00, 0x60, 0x01}), {}},
      // Transmit and tuner.
      {"tx_on", from_7300({0x1C, 0x00, 0x01}), {"Transmitting true"}},
      {"tx_off", from_7300({0x1C, 0x00, 0x00}), {"Transmitting false"}},
      {"tuner_on", from_7300({0x1C, 0x01, 0x01}), {"Tuner true"}},
      {"tuner_tuning", from_7300({0x1C, 0x01, 0x02}), {"Tuner false"}},
      {"transmit_other_sub", from_7300({0x1C, 0x02, 0x01}), {}},
      {"tx_without_value", from_7300({0x1C, 0x00}), {}},
      // Scope span reply.
      {"span_50k", from_7300({0x27, 0x15, 0x00, 0x00, 0x50, 0x02, 0x00, 0x00}), {"ScopeSpan 50000"}},
      {"span_half_2550", from_7300({0x27, 0x15, 0x00, 0x50, 0x25, 0x00, 0x00, 0x00}), {"ScopeSpan 5000"}},
      {"span_1m", from_7300({0x27, 0x15, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00}), {"ScopeSpan 1000000"}},
      {"span_unknown", from_7300({0x27, 0x15, 0x00, 0x00, 0x75, 0x00, 0x00, 0x00}), {}},
      {"span_too_short", from_7300({0x27, 0x15, 0x00, 0x00, 0x50, 0x02}), {}},
      {"scope_other_sub", from_7300({0x27, 0x10, 0x01, 0x00}), {}},
      // Acknowledgements and unknown commands yield nothing.
      {"ack", from_7300({0xFB}), {}},
      {"nak", from_7300({0xFA}), {}},
      {"unknown_command", from_7300({0x19, 0x00, 0x94}), {}},
      // Frames not from our radio to us.
      {"other_radio", reply(0xA4, {0x03, 0x00, 0x40, 0x07, 0x14, 0x00}), {}},
      {"other_controller", frequency_frame(0x03, 0x94, 14'074'000, 0xE1), {}},
      {"echo_of_our_request", {0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD}, {}},
      {"echo_of_our_set", {0xFE, 0xFE, 0x94, 0xE0, 0x05, 0x00, 0x40, 0x07, 0x14, 0x00, 0xFD}, {}},
  };
  // In the span rows, 15 and one more byte are followed by a five-byte BCD half-span: 00 50 02 00
  // 00 is 25000, reported as 50000. Half 2550 still reports 5000 and half 750000 reports nothing,
  // so the parser matches known spans rather than simply doubling. In the long mode rows the bytes
  // are mode, data, filter, while describe prints mode, filter, data.
  return table;
}

// Makes gtest print a failing parameter by its name rather than as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ParserTable : public ::testing::TestWithParam<Case> {};

TEST_P(ParserTable, YieldsItsEvents) {
  const Case& c = GetParam();
  Harness h(c.address);
  h.state.sent_data_mode = c.sent_data_mode;
  // feed returns describe() text in emission order, so the comparison checks both which events
  // came out and their order.
  EXPECT_EQ(h.feed(c.frame), c.events);
  // Every row, rejected ones included, must leave no bytes behind: a complete frame is consumed
  // whether or not it yields an event.
  EXPECT_THAT(h.state.receive_buffer, IsEmpty());
}

// Test names come from Case::name, so each name must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Frames, ParserTable, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Any frame from our radio to us counts as link activity, even an ack, an out-of-range frequency
// (145 MHz on the default address) or an unknown command.
TEST(ParserAcceptance, AcceptedFrameRefreshesLinkEvenWithoutEvent) {
  const Instant later = Instant(3h);
  for (const Bytes& frame : {from_7300({0xFB}), from_7300({0x03, 0x00, 0x40, 0x07, 0x14, 0x00}),
                             frequency_frame(0x03, 0x94, 145'000'000), from_7300({0x19, 0x00})}) {
    Harness h;
    // Set before feeding so the test shows that acceptance clears it.
    h.state.power_on_phase = true;
    h.feed(frame, later);
    // later is three hours, distinct from both start and the feed default, so equality proves this
    // now argument was stored.
    EXPECT_EQ(h.state.last_valid_frame, later);
    EXPECT_FALSE(h.state.power_on_phase);
  }
}

TEST(ParserAcceptance, RejectedFrameLeavesLinkState) {
  // A wrong sender, a wrong destination, our own request echoed back and a five-byte frame: none
  // of these may count as activity.
  const Bytes rejected[] = {
      reply(0xA4, {0x03, 0x00, 0x40, 0x07, 0x14, 0x00}),
      frequency_frame(0x03, 0x94, 14'074'000, 0xE1),
      {0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD},
      {0xFE, 0xFE, 0xE0, 0x94, 0xFD},  // five bytes: too short to be a frame
  };
  for (const Bytes& frame : rejected) {
    Harness h;
    h.state.power_on_phase = true;
    EXPECT_THAT(h.feed(frame), IsEmpty());
    // last_valid_frame still equals start and power_on_phase stays true, yet the bytes are
    // consumed all the same.
    EXPECT_EQ(h.state.last_valid_frame, h.start);
    EXPECT_TRUE(h.state.power_on_phase);
    EXPECT_THAT(h.state.receive_buffer, IsEmpty());
  }
}

TEST(ParserState, TransmitReportsSetTxActiveBeforeTheEvent) {
  Harness h;
  bool seen_on = false;
  h.state.receive_buffer = from_7300({0x1C, 0x00, 0x01});
  // Called directly rather than through feed, so the callback can read tx_active at the moment the
  // event is delivered.
  parse_replies(h.state, Instant(2h), [&](RadioEvent e) {
    ASSERT_NE(e.get_if<RadioEvent::Transmitting>(), nullptr);
    // true here proves parse_replies updated the state before emitting the event.
    seen_on = h.state.tx_active;
  });
  EXPECT_TRUE(seen_on);
  EXPECT_TRUE(h.state.tx_active);
  // A 1C 00 00 report clears the flag again.
  h.feed(from_7300({0x1C, 0x00, 0x00}));
  EXPECT_FALSE(h.state.tx_active);
  // The tuner report is not a transmit report.
  h.feed(from_7300({0x1C, 0x01, 0x01}));
  EXPECT_FALSE(h.state.tx_active);
}

TEST(ParserFraming, TwoFramesInOneReadKeepTheirOrder) {
  Harness h;
  // Events come out in the order their frames appear in the buffer: RfPower from the first frame
  // before Frequency from the second.
  EXPECT_THAT(h.feed(concat({from_7300({0x14, 0x0A, 0x01, 0x28}), from_7300({0x03, 0x00, 0x40, 0x07, 0x14, 0x00})})),
              ElementsAre("RfPower 128", "Frequency 14074000"));
}

TEST(ParserFraming, FrameSplitAcrossReadsWaits) {
  const Bytes frame = from_7300({0x03, 0x00, 0x40, 0x07, 0x14, 0x00});
  // Every cut from 1 to size - 1 is tried, so both halves are non-empty, from a lone FE up to a
  // frame lacking only its FD.
  for (std::size_t cut = 1; cut < frame.size(); ++cut) {
    SCOPED_TRACE(cut);
    Harness h;
    EXPECT_THAT(h.feed(Bytes(frame.begin(), frame.begin() + cut)), IsEmpty());
    // An incomplete frame is kept whole, byte for byte, and does not refresh the link.
    EXPECT_EQ(h.state.receive_buffer.size(), cut);
    EXPECT_EQ(h.state.last_valid_frame, h.start);
    // The second feed appends the rest to the kept bytes, and the joined frame yields its event.
    EXPECT_THAT(h.feed(Bytes(frame.begin() + cut, frame.end())), ElementsAre("Frequency 14074000"));
    EXPECT_THAT(h.state.receive_buffer, IsEmpty());
  }
}

TEST(ParserFraming, JunkBeforeAFrameGoesWithIt) {
  Harness h;
  // The junk holds a stray FD and a lone FE, showing that neither starts or ends a frame on its
  // own.
  const Bytes junk = {0x00, 0x13, 0xFD, 0xFE, 0x77, 0xFB};
  // All bytes up to and including the frame's FD are consumed, and the trailing 42 FE forms no
  // frame yet.
  EXPECT_THAT(h.feed(concat({junk, from_7300({0x0F, 0x01}), {0x42, 0xFE}})), ElementsAre("Split true"));
  // What follows the last frame stays for the next read.
  EXPECT_EQ(h.state.receive_buffer, (Bytes{0x42, 0xFE}));
}

TEST(ParserFraming, FirstEndByteClosesTheFrame) {
  // An FD inside what looks like a frame ends it early: the rest is junk until the next preamble.
  Harness h;
  // The first seven bytes form a complete split frame; the 99 FD after it has no preamble and is
  // dropped along with the next frame's lead-in.
  const Bytes bytes = concat({{0xFE, 0xFE, 0xE0, 0x94, 0x0F, 0x01, 0xFD, 0x99, 0xFD}, from_7300({0x07, 0x01})});
  EXPECT_THAT(h.feed(bytes), ElementsAre("Split true", "ActiveVfo B"));
}

TEST(ParserFraming, StalledFrameOverTheLimitLosesBytesThroughItsFirstFe) {
  Harness h;
  Bytes bytes(100, 0x11);
  bytes.push_back(0xFE);
  bytes.push_back(0xFE);
  // One hundred bytes of 11, an FE pair at indices 100 and 101, then 22 up to 1100 bytes: an
  // unfinished frame longer than the limit.
  bytes.resize(1100, 0x22);
  EXPECT_THAT(h.feed(bytes), IsEmpty());
  // The cut removes indices 0 through 100, the junk and the first FE, so 1100 - 101 = 999 bytes
  // remain.
  ASSERT_EQ(h.state.receive_buffer.size(), 1100u - 101u);
  // The buffer now starts at the second FE of the former pair, followed by the 22 filler.
  EXPECT_EQ(h.state.receive_buffer[0], 0xFE);
  EXPECT_EQ(h.state.receive_buffer[1], 0x22);
}

TEST(ParserFraming, StalledFrameAtTheLimitIsKept) {
  Harness h;
  Bytes bytes = {0x11, 0xFE, 0xFE};
  bytes.resize(1024, 0x22);
  h.feed(bytes);
  // At 1024 bytes nothing is cut, while the 1100-byte case above is cut.
  EXPECT_EQ(h.state.receive_buffer.size(), 1024u);
}

TEST(ParserFraming, StalledCutCountsOnlyWhatFollowsConsumedFrames) {
  // A complete frame, then 1000 bytes of an unfinished one: 1000 left, under the limit.
  Harness h;
  Bytes tail = {0xFE, 0xFE};
  tail.resize(1000, 0x22);
  EXPECT_THAT(h.feed(concat({from_7300({0x0F, 0x01}), tail})), ElementsAre("Split true"));
  EXPECT_EQ(h.state.receive_buffer, tail);
  // Past the limit, after a frame: the buffer restarts at the second FE.
  Harness g;
  tail.resize(1100, 0x22);
  EXPECT_THAT(g.feed(concat({from_7300({0x0F, 0x00}), tail})), ElementsAre("Split false"));
  // tail.begin() + 1 drops only the tail's first FE, so the cut is measured from the tail, not
  // from the start of the read.
  EXPECT_EQ(g.state.receive_buffer, Bytes(tail.begin() + 1, tail.end()));
}

TEST(ParserFraming, BytesWithoutPreambleStayWhole) {
  Harness h;
  Bytes bytes(2000, 0x33);
  bytes[10] = 0xFE;  // a lone FE is no preamble
  bytes[500] = 0xFD;
  // No FE pair means no frame start, so nothing is emitted; the FD at index 500 closes no frame.
  EXPECT_THAT(h.feed(bytes), IsEmpty());
  EXPECT_EQ(h.state.receive_buffer.size(), 2000u);
  // Until a pair and a frame arrive: the frame comes out and all before it goes.
  EXPECT_THAT(h.feed(from_7300({0x07, 0x00})), ElementsAre("ActiveVfo A"));
  EXPECT_THAT(h.state.receive_buffer, IsEmpty());
}

// Noise with no preamble, or a run of FE with no end byte, read pass after
// pass: the buffer keeps its newest bytes up to the limit, and a frame that
// follows still comes out.
TEST(ParserFraming, BufferStaysBoundedUnderEndlessNoise) {
  // Tries both a byte that never starts a frame and an endless run of FE, which forms preamble
  // pairs that never close.
  for (std::uint8_t noise : {std::uint8_t{0x33}, std::uint8_t{0xFE}}) {
    SCOPED_TRACE(int(noise));
    Harness h;
    Bytes read(1024, noise);
    read[7] = 0x44;
    for (int pass = 0; pass < 20; ++pass) {
      EXPECT_THAT(h.feed(read), IsEmpty());
      // Twenty passes add 20480 bytes in all, yet the buffer must stay within receive_buffer_limit
      // after every pass.
      ASSERT_LE(h.state.receive_buffer.size(), receive_buffer_limit);
    }
    EXPECT_EQ(h.state.receive_buffer.back(), noise);
    // The leading FD ends any open FE run, so the frame after it parses as usual.
    EXPECT_THAT(h.feed(concat({{0xFD}, from_7300({0x07, 0x01})})), ElementsAre("ActiveVfo B"));
  }
}

TEST(ParserFraming, NextCivFrameAndConsume) {
  Bytes buffer = concat({{0x01, 0x02}, {0xFE, 0xFE, 0x94, 0xE0, 0x03, 0xFD}, {0xFE, 0xFE, 0x94}});
  auto cut = next_civ_frame(buffer);
  ASSERT_TRUE(cut);
  // start is the index of the first FE of the pair and end the index of the closing FD, both
  // inclusive: 2 and 7 here.
  EXPECT_EQ(cut->start, 2u);
  EXPECT_EQ(cut->end, 7u);
  // Consuming drops everything up to end, the two leading junk bytes included, leaving only the
  // unfinished frame.
  consume_civ_frame(buffer, *cut);
  EXPECT_EQ(buffer, (Bytes{0xFE, 0xFE, 0x94}));
  // A preamble without an FD is no frame, and the failed search leaves all three bytes in place.
  EXPECT_FALSE(next_civ_frame(buffer));
  EXPECT_EQ(buffer.size(), 3u);

  Bytes single = {0xFE};
  // A single FE and an empty buffer both report no frame.
  EXPECT_FALSE(next_civ_frame(single));
  Bytes empty;
  EXPECT_FALSE(next_civ_frame(empty));
}

// --- scope waveform ---

constexpr std::size_t line_length = 475;

// Piece 01: header with the mode byte and the half-span field at bytes 15..19.
Bytes scope_header(std::uint8_t mode, std::uint32_t half_span_hz) {
  // Index 7 carries sequence 01 and index 9 the mode. The fixed centre of 14100000 Hz fills bytes
  // 10 to 14, which places the half-span where the parser reads it.
  Bytes f = {0xFE, 0xFE, 0xE0, 0x94, 0x27, 0x00, 0x00, 0x01, 0x11, mode};
  auto centre = encode_bcd_frequency(14'100'000);
  f.insert(f.end(), centre.begin(), centre.end());
  auto half = encode_bcd_frequency(half_span_hz);
  f.insert(f.end(), half.begin(), half.end());
  f.push_back(0x00);
  f.push_back(0xFD);
  return f;
}

Bytes scope_piece(std::uint8_t sequence, const Bytes& levels) {
  // Same lead-in as the header, but index 7 holds the given sequence, and the levels run from
  // index 9 up to the FD.
  Bytes f = {0xFE, 0xFE, 0xE0, 0x94, 0x27, 0x00, 0x00, sequence, 0x11};
  f.insert(f.end(), levels.begin(), levels.end());
  f.push_back(0xFD);
  return f;
}

// The ten data pieces 02..11 of one IC-7300 waveform: 9 x 50 + 25 = 475 levels.
std::vector<Bytes> scope_pieces(std::uint8_t base) {
  std::vector<Bytes> pieces;
  // Sequence numbers count in BCD, so 09 is followed by 10 and 11, not by 0A.
  const std::uint8_t seqs[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10, 0x11};
  std::size_t n = 0;
  for (std::uint8_t s : seqs) {
    Bytes levels;
    // Level n is (base + n) mod 0xA0, counting across pieces, so a test can check every position
    // of the joined line. Piece 11 carries 25 levels and the others carry 50.
    for (std::size_t i = 0; i < (s == 0x11 ? 25u : 50u); ++i, ++n) levels.push_back((base + n) % 0xA0);
    pieces.push_back(scope_piece(s, levels));
  }
  return pieces;
}

TEST(ParserScope, PiecesMakeOneLine) {
  Harness h;
  // Mode 00 reports the span straight from the header: half 25000 gives 50000.
  EXPECT_THAT(h.feed(scope_header(0x00, 25'000)), ElementsAre("ScopeSpan 50000"));
  const auto pieces = scope_pieces(3);
  // The first nine pieces add 450 levels and emit nothing.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_THAT(h.feed(pieces[i]), IsEmpty());
  // The tenth piece brings the total to 475, and the line goes out.
  EXPECT_THAT(h.feed(pieces.back()), ElementsAre("ScopeLine 475"));
  const auto* line = h.events.back().get_if<RadioEvent::ScopeLine>();
  ASSERT_NE(line, nullptr);
  // Each level must sit at its own index, which shows the pieces were joined in arrival order.
  for (std::size_t i = 0; i < line_length; ++i) ASSERT_EQ(line->levels[i], (3 + i) % 0xA0) << i;
  // The accumulator is emptied once the line is emitted.
  EXPECT_THAT(h.state.scope_accumulator, IsEmpty());
}

TEST(ParserScope, WholeWaveformInOneRead) {
  Harness h;
  Bytes all = scope_header(0x01, 25'000);  // fixed mode: span field not read
  for (const auto& p : scope_pieces(0)) all.insert(all.end(), p.begin(), p.end());
  // Doubling the bytes puts two whole waveforms in one read, and each yields its own line.
  all = concat({all, all});
  EXPECT_THAT(h.feed(all), ElementsAre("ScopeLine 475", "ScopeLine 475"));
}

TEST(ParserScope, HeaderSpanOnlyInCentreAndScrollModes) {
  // Modes 00 and 02 report the span, half 50000 giving 100000; modes 01 and 03 report none.
  const std::pair<std::uint8_t, std::vector<std::string>> rows[] = {
      {0x00, {"ScopeSpan 100000"}}, {0x02, {"ScopeSpan 100000"}}, {0x01, {}}, {0x03, {}}};
  for (const auto& [mode, expected] : rows) {
    Harness h;
    EXPECT_EQ(h.feed(scope_header(mode, 50'000)), expected) << int(mode);
  }
  Harness h;
  // Half 7500 would make 15000, which is not a span the parser accepts, so even mode 00 reports
  // nothing.
  EXPECT_THAT(h.feed(scope_header(0x00, 7'500)), IsEmpty());
}

TEST(ParserScope, HeaderClearsAPartialLine) {
  Harness h;
  const auto pieces = scope_pieces(0);
  // Five pieces of 50 give the 250 levels checked next.
  for (std::size_t i = 0; i < 5; ++i) h.feed(pieces[i]);
  EXPECT_EQ(h.state.scope_accumulator.size(), 250u);
  // A header drops the 250 pending levels, even in mode 01, which reports no span.
  h.feed(scope_header(0x01, 25'000));
  EXPECT_THAT(h.state.scope_accumulator, IsEmpty());
  // All ten pieces then make a normal 475-level line, not one of 725.
  for (const auto& p : pieces) h.feed(p);
  EXPECT_EQ(describe(h.events.back()), "ScopeLine 475");
}

TEST(ParserScope, LostHeaderPilesPiecesIntoOneLongerLine) {
  Harness h;
  const auto pieces = scope_pieces(0);
  // Pieces 06..10 of one waveform (250 levels) with its piece 11 lost, then the
  // next waveform with its header lost: the line goes out once it reaches 475.
  for (std::size_t i = 4; i + 1 < pieces.size(); ++i) h.feed(pieces[i]);
  std::vector<std::string> got;
  // Pieces 06 to 10 leave 250 levels. Four more pieces reach 450 and the fifth reaches 500, at
  // least 475, so one 500-level line goes out. The last five pieces add only 225, too few for a
  // second line.
  for (const auto& p : pieces) {
    auto e = h.feed(p);
    got.insert(got.end(), e.begin(), e.end());
  }
  EXPECT_THAT(got, ElementsAre("ScopeLine 500"));
}

TEST(ParserScope, OtherSequencesAndShortPiecesAddNothing) {
  Harness h;
  // Sequence 12 lies above 11 and 00 lies below 02, so neither adds levels.
  h.feed(scope_piece(0x12, Bytes(50, 0x10)));
  h.feed(scope_piece(0x00, Bytes(50, 0x10)));
  EXPECT_THAT(h.state.scope_accumulator, IsEmpty());
  h.feed({0xFE, 0xFE, 0xE0, 0x94, 0x27, 0x00, 0x00, 0x05, 0xFD});  // nine bytes: no data field
  EXPECT_THAT(h.state.scope_accumulator, IsEmpty());
  h.feed(scope_piece(0x0A, Bytes(3, 0x10)));  // raw 0A lies within 02..11
  EXPECT_EQ(h.state.scope_accumulator.size(), 3u);
}

// --- emit_radio_event ---

TEST(EmitRadioEvent, GuiThenRepaintThenProxy) {
  // Each make_channel call returns a sender and a receiver; the outlet holds the senders, and the
  // test keeps the receivers to look inside.
  auto [gui_tx, gui_rx] = make_channel<RadioEvent>();
  auto [proxy_tx, proxy_rx] = make_channel<RadioEvent>();
  std::vector<std::string> log;
  // Init-captures give the lambda named references to the receivers from the structured bindings.
  EventOutlet outlet{gui_tx, proxy_tx, [&, &gui_rx = gui_rx, &proxy_rx = proxy_rx] {
                       // At the repaint the GUI already has the event and the proxy not yet.
                       auto e = gui_rx.try_recv();
                       log.push_back(e ? "repaint after " + describe(*e) : "repaint before the send");
                       log.push_back(proxy_rx.try_recv() ? "proxy too early" : "proxy not yet");
                     }};
  RadioEvent line = RadioEvent::ScopeLine{Bytes(475, 0x20)};
  // emit_radio_event sends to the GUI, calls request_repaint, then sends to the proxy; the
  // callback's log records that order.
  emit_radio_event(outlet, line);
  EXPECT_THAT(log, ElementsAre("repaint after ScopeLine 475", "proxy not yet"));
  auto p = proxy_rx.try_recv();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->get_if<RadioEvent::ScopeLine>()->levels, Bytes(475, 0x20));
  EXPECT_EQ(line.get_if<RadioEvent::ScopeLine>()->levels.size(), 475u);  // the caller's copy is intact
}

TEST(EmitRadioEvent, FailedGuiSendAsksNoRepaintButProxyStillGetsIt) {
  auto [gui_tx, gui_rx] = make_channel<RadioEvent>();
  auto [proxy_tx, proxy_rx] = make_channel<RadioEvent>();
  int repaints = 0;
  EventOutlet outlet{gui_tx, proxy_tx, [&] { ++repaints; }};
  // Dropping the GUI receiver makes the GUI send fail.
  gui_rx.reset();
  emit_radio_event(outlet, RadioEvent::Frequency{7'100'000});
  // No repaint follows a failed GUI send.
  EXPECT_EQ(repaints, 0);
  auto p = proxy_rx.try_recv();
  // The proxy still receives the event.
  ASSERT_TRUE(p);
  EXPECT_EQ(describe(*p), "Frequency 7100000");
}

TEST(EmitRadioEvent, WithoutProxyOrWithProxyGoneOnlyTheGuiCounts) {
  auto [gui_tx, gui_rx] = make_channel<RadioEvent>();
  int repaints = 0;
  // std::nullopt means no proxy at all; the event still reaches the GUI, and one repaint follows.
  EventOutlet outlet{gui_tx, std::nullopt, [&] { ++repaints; }};
  emit_radio_event(outlet, RadioEvent::LinkError{"Liaison série perdue : x"});
  EXPECT_EQ(repaints, 1);
  auto [proxy_tx, proxy_rx] = make_channel<RadioEvent>();
  outlet.proxy = proxy_tx;
  // With the proxy receiver dropped the proxy send fails, but the GUI send and the repaint still
  // happen.
  proxy_rx.reset();
  emit_radio_event(outlet, RadioEvent::Split{true});
  EXPECT_EQ(repaints, 2);
  // The GUI receiver holds both events in send order.
  EXPECT_EQ(describe(*gui_rx.try_recv()), "LinkError Liaison série perdue : x");
  EXPECT_EQ(describe(*gui_rx.try_recv()), "Split true");
  // No repaint callable at all is allowed too.
  outlet.request_repaint = nullptr;
  emit_radio_event(outlet, RadioEvent::Split{false});
  EXPECT_EQ(describe(*gui_rx.try_recv()), "Split false");
}

}  // namespace
