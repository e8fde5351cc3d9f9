/*
 * Table tests for civ_command_frames. Each case sends one RadioCommand to address 0x94 with a
 * given filter, and must get back exactly the listed frames and pauses. Frequencies are five BCD
 * bytes with the lowest digit pair first: 14074000 gives 00 40 07 14 00. Levels are written as a
 * hundreds byte and then BCD: 255 gives 02 55. Scope spans are written as half the span. Separate
 * tests check that the table covers every command tag, that power-on has its wake-up block, and
 * that frames carry the address passed in.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/radio_worker.hpp"

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

namespace {

// body is only the bytes between the header and FD; pause_after is zero unless a case gives a
// wait, as the scope cases do with 20 and 25 ms.
struct ExpectedFrame {
  Bytes body;  // between FE FE 94 E0 and FD
  std::chrono::milliseconds pause_after{0};
};

// sent_filter is the filter argument. A data-on frame ends with it (3 gives 1A 06 01 03), while a
// data-off frame ends in 00 whatever it is.
struct FrameCase {
  std::string name;
  RadioCommand command;
  std::uint8_t sent_filter;
  std::vector<ExpectedFrame> frames;
};

// Wraps a body as a frame to 0x94 from E0: body 07 00 gives FE FE 94 E0 07 00 FD.
Bytes ic7300_frame(const Bytes& body) {
  Bytes out = {0xFE, 0xFE, 0x94, 0xE0};
  out.insert(out.end(), body.begin(), body.end());
  out.push_back(0xFD);
  return out;
}

class CivCommandFrames : public testing::TestWithParam<FrameCase> {};

TEST_P(CivCommandFrames, WritesTheExactFramesAndPauses) {
  const FrameCase& c = GetParam();
  // The address is fixed at 0x94 so the frames match what ic7300_frame builds.
  const auto frames = civ_command_frames(c.command, 0x94, c.sent_filter);
  // Stops here on a count mismatch, so the loop never indexes past the shorter list.
  ASSERT_EQ(frames.size(), c.frames.size());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].bytes, ic7300_frame(c.frames[i].body)) << "frame " << i;
    EXPECT_EQ(frames[i].pause_after, c.frames[i].pause_after) << "frame " << i;
  }
}

using C = RadioCommand;

// clang-format off
const FrameCase frame_cases[] = {
    {"Frequency14074000", C::SetFrequency{14'074'000}, 1, {{{0x05, 0x00, 0x40, 0x07, 0x14, 0x00}}}},
    {"Frequency145500000", C::SetFrequency{145'500'000}, 1, {{{0x05, 0x00, 0x00, 0x50, 0x45, 0x01}}}},
    {"ModeUsbFilter2", C::SetMode{0x01, 2}, 1, {{{0x06, 0x01, 0x02}}}},
    {"DataOnUsesSentFilter", C::SetDataMode{1}, 3, {{{0x1A, 0x06, 0x01, 0x03}}}},
    {"DataOnDefaultFilter", C::SetDataMode{1}, 1, {{{0x1A, 0x06, 0x01, 0x01}}}},
    {"DataOffIgnoresFilter", C::SetDataMode{0}, 3, {{{0x1A, 0x06, 0x00, 0x00}}}},
    {"DataUsesLowestBit", C::SetDataMode{2}, 3, {{{0x1A, 0x06, 0x00, 0x00}}}},
    {"PttOn", C::SetPtt{1}, 1, {{{0x1C, 0x00, 0x01}}}},
    {"PttOff", C::SetPtt{0}, 1, {{{0x1C, 0x00, 0x00}}}},
    {"VfoA", C::SelectVfo{0}, 1, {{{0x07, 0x00}}}},
    {"VfoB", C::SelectVfo{1}, 1, {{{0x07, 0x01}}}},
    {"VfoAnyOtherIsB", C::SelectVfo{2}, 1, {{{0x07, 0x01}}}},
    {"SwapVfo", C::SwapVfo{}, 1, {{{0x07, 0xB0}}}},
    {"CopyVfo", C::CopyVfo{}, 1, {{{0x07, 0xA0}}}},
    {"SplitOn", C::SetSplit{1}, 1, {{{0x0F, 0x01}}}},
    {"SplitOff", C::SetSplit{0}, 1, {{{0x0F, 0x00}}}},
    {"AfGain", C::SetAfGain{60}, 1, {{{0x14, 0x01, 0x00, 0x60}}}},
    {"RfGain", C::SetRfGain{255}, 1, {{{0x14, 0x02, 0x02, 0x55}}}},
    {"Squelch", C::SetSquelch{0}, 1, {{{0x14, 0x03, 0x00, 0x00}}}},
    {"MicGain", C::SetMicGain{100}, 1, {{{0x14, 0x0B, 0x01, 0x00}}}},
    {"RfPower", C::SetRfPower{128}, 1, {{{0x14, 0x0A, 0x01, 0x28}}}},
    {"CompLevel", C::SetCompLevel{99}, 1, {{{0x14, 0x0E, 0x00, 0x99}}}},
    {"MonitorLevel", C::SetMonitorLevel{200}, 1, {{{0x14, 0x15, 0x02, 0x00}}}},
    {"Preamp2", C::SetPreamp{2}, 1, {{{0x16, 0x02, 0x02}}}},
    {"AttenuatorOn", C::SetAttenuator{1}, 1, {{{0x11, 0x20}}}},
    {"AttenuatorOff", C::SetAttenuator{0}, 1, {{{0x11, 0x00}}}},
    {"Agc3", C::SetAgc{3}, 1, {{{0x16, 0x12, 0x03}}}},
    {"TunerOn", C::SetTuner{1}, 1, {{{0x1C, 0x01, 0x01}}}},
    {"TunerOff", C::SetTuner{0}, 1, {{{0x1C, 0x01, 0x00}}}},
    {"NoiseBlankerOn", C::SetNoiseBlanker{1}, 1, {{{0x16, 0x22, 0x01}}}},
    {"NoiseReductionOff", C::SetNoiseReduction{0}, 1, {{{0x16, 0x40, 0x00}}}},
    {"NoiseBlankerLevel", C::SetNoiseBlankerLevel{12}, 1, {{{0x14, 0x12, 0x00, 0x12}}}},
    {"NoiseReductionLevel", C::SetNoiseReductionLevel{134}, 1, {{{0x14, 0x06, 0x01, 0x34}}}},
    {"ScopeOn", C::SetScopeEnabled{1}, 1, {{{0x27, 0x10, 0x01}, 20ms}, {{0x27, 0x11, 0x01}}}},
    {"ScopeOff", C::SetScopeEnabled{0}, 1, {{{0x27, 0x10, 0x00}, 20ms}, {{0x27, 0x11, 0x00}}}},
    {"ScopeSpan50k", C::SetScopeSpan{50'000}, 1,
     {{{0x27, 0x14, 0x00, 0x00}, 25ms}, {{0x27, 0x15, 0x00, 0x00, 0x50, 0x02, 0x00, 0x00}}}},
    {"ScopeSpan10kIsHalf5k", C::SetScopeSpan{10'000}, 1,
     {{{0x27, 0x14, 0x00, 0x00}, 25ms}, {{0x27, 0x15, 0x00, 0x00, 0x50, 0x00, 0x00, 0x00}}}},
    {"ScopeSpan1M", C::SetScopeSpan{1'000'000}, 1,
     {{{0x27, 0x14, 0x00, 0x00}, 25ms}, {{0x27, 0x15, 0x00, 0x00, 0x00, 0x50, 0x00, 0x00}}}},
    {"PowerOff", C::SetPower{0}, 1, {{{0x18, 0x00}}}},
    {"UsbRxLevel", C::SetUsbRxLevel{128}, 1, {{{0x1A, 0x05, 0x00, 0x60, 0x01, 0x28}}}},
    {"UsbTxLevel", C::SetUsbTxLevel{77}, 1, {{{0x1A, 0x05, 0x00, 0x65, 0x00, 0x77}}}},
    {"QuitWritesNothing", C::Quit{}, 1, {}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(AllCommands, CivCommandFrames, testing::ValuesIn(frame_cases),
                         [](const auto& info) { return info.param.name; });

// Marks every variant index that some case uses, then reports each one that no case reached.
TEST(CivCommandFramesTable, CoversEveryCommandTag) {
  std::vector<bool> seen(std::variant_size_v<RadioCommand::Variant>, false);
  for (const auto& c : frame_cases) seen[c.command.tag()] = true;
  // The table only has SetPower{0}; power-on is counted here because its own test below covers it.
  seen[RadioCommand(RadioCommand::SetPower{1}).tag()] = true;  // checked below
  for (std::size_t tag = 0; tag < seen.size(); ++tag) EXPECT_TRUE(seen[tag]) << "tag " << tag;
}

// Power-on must be a single frame: 150 FE wake-up bytes followed by the 7-byte 18 01 frame, 157
// bytes in all with no pause. It is checked for two addresses so the address inside the frame is
// not fixed.
TEST(CivCommandFramesPower, PowerOnIsOneBlockOfWakeUpBytesThenThePowerOnFrame) {
  for (std::uint8_t address : {std::uint8_t{0x94}, std::uint8_t{0xA4}}) {
    const auto frames = civ_command_frames(RadioCommand::SetPower{1}, address, 1);
    ASSERT_EQ(frames.size(), 1u);
    Bytes expected(150, 0xFE);
    // int(address) keeps the initializer list all int; each value goes back to one byte on
    // push_back.
    for (std::uint8_t b : {0xFE, 0xFE, int(address), 0xE0, 0x18, 0x01, 0xFD}) expected.push_back(b);
    EXPECT_EQ(frames[0].bytes.size(), 157u);
    EXPECT_EQ(frames[0].bytes, expected);
    EXPECT_EQ(frames[0].pause_after, 0ms);
  }
}

TEST(CivCommandFramesAddress, FramesCarryTheGivenRadioAddress) {
  // Uses 0x88 rather than the 0x94 of the table, so a builder that hard-codes the address fails
  // here.
  const auto frames = civ_command_frames(RadioCommand::SetMode{0x03, 1}, 0x88, 1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].bytes, (Bytes{0xFE, 0xFE, 0x88, 0xE0, 0x06, 0x03, 0x01, 0xFD}));
}

}  // namespace
