/*
 * Unit tests of the CI-V helpers. They cover frame building, the model table of texts, addresses
 * and top frequencies, one-byte BCD, the five-byte BCD frequency, the hundreds-then-BCD level, and
 * the scope half-span written as a frequency field. Several tests feed bytes that are not valid
 * BCD, or values out of range, to pin down how the decoders read them.
 */
#include "comm/civ.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAreArray;

namespace {
// Copies any byte range, such as the fixed arrays the encoders return, into a vector so EXPECT_EQ
// can compare it.
Bytes to_vec(const auto& a) { return Bytes(a.begin(), a.end()); }
}  // namespace

TEST(CivFrame, BuildsWithAndWithoutSubCommand) {
  const Bytes data = {0x01, 0x28};
  // Frame layout: FE FE, radio address, E0, command, optional sub-command, data, FD.
  EXPECT_THAT(build_civ_frame(0x94, 0x14, 0x0A, data), ElementsAreArray({0xFE, 0xFE, 0x94, 0xE0, 0x14, 0x0A, 0x01, 0x28, 0xFD}));
  // With std::nullopt no sub-command byte is written.
  EXPECT_THAT(build_civ_frame(0xA2, 0x03, std::nullopt), ElementsAreArray({0xFE, 0xFE, 0xA2, 0xE0, 0x03, 0xFD}));
  const auto f = encode_bcd_frequency(14'074'000);
  // Frequency data follows the command directly: 05 and then 00 40 07 14 00.
  EXPECT_THAT(build_civ_frame(0x94, 0x05, std::nullopt, f),
              ElementsAreArray({0xFE, 0xFE, 0x94, 0xE0, 0x05, 0x00, 0x40, 0x07, 0x14, 0x00, 0xFD}));
}

TEST(CivModels, AddressesTextsAndRanges) {
  struct Row {
    const char* text;
    RadioModel model;
    std::uint8_t address;
    std::uint64_t top;
  };
  const Row rows[] = {
      {"IC-7300", RadioModel::Ic7300, 0x94, 74'800'000},   {"IC-705", RadioModel::Ic705, 0xA4, 1'300'000'000},
      {"IC-9700", RadioModel::Ic9700, 0xA2, 1'300'000'000}, {"IC-7100", RadioModel::Ic7100, 0x88, 1'300'000'000},
      {"IC-7610", RadioModel::Ic7610, 0x98, 74'800'000},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    // Each row must round-trip text to model and back, and give the same top frequency from the
    // model and from its address.
    EXPECT_EQ(radio_model_from_text(r.text), r.model);
    EXPECT_EQ(radio_model_text(r.model), r.text);
    EXPECT_EQ(civ_address(r.model), r.address);
    EXPECT_EQ(max_frequency(r.model), r.top);
    EXPECT_EQ(max_frequency_for_civ_address(r.address), r.top);
  }
  EXPECT_EQ(radio_model_from_text("IC-9999"), std::nullopt);
  // Text lookup is case-sensitive: lower-case "ic-7300" is not found.
  EXPECT_EQ(radio_model_from_text("ic-7300"), std::nullopt);
  EXPECT_EQ(radio_model_from_text(""), std::nullopt);
  // An unknown address gets the range all models share.
  EXPECT_EQ(max_frequency_for_civ_address(0x70), 74'800'000u);
}

// Each nibble is read at face value with no digit check: 0x0A gives 0*10+10 = 10, and 0xFF gives
// 15*10+15 = 165.
TEST(CivBcd, BytesTakeNibblesAtFaceValue) {
  EXPECT_EQ(bcd_byte(0), 0x00);
  EXPECT_EQ(bcd_byte(9), 0x09);
  EXPECT_EQ(bcd_byte(45), 0x45);
  EXPECT_EQ(bcd_byte(99), 0x99);
  EXPECT_EQ(bcd_value(0x45), 45u);
  EXPECT_EQ(bcd_value(0x0A), 10u);
  EXPECT_EQ(bcd_value(0xFF), 165u);
}

// Ten decimal digits, packed two to a byte with the lowest pair first: 1296123456 gives 56 34 12
// 96 12.
TEST(CivFrequency, EncodesAndDecodes) {
  struct Row {
    std::uint64_t hz;
    Bytes bytes;
  };
  const Row rows[] = {
      {14'074'000, {0x00, 0x40, 0x07, 0x14, 0x00}},    {7'100'000, {0x00, 0x00, 0x10, 0x07, 0x00}},
      {145'500'000, {0x00, 0x00, 0x50, 0x45, 0x01}},   {0, {0x00, 0x00, 0x00, 0x00, 0x00}},
      {74'800'000, {0x00, 0x00, 0x80, 0x74, 0x00}},    {9'999'999'999, {0x99, 0x99, 0x99, 0x99, 0x99}},
      {1'296'123'456, {0x56, 0x34, 0x12, 0x96, 0x12}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.hz);
    EXPECT_EQ(to_vec(encode_bcd_frequency(r.hz)), r.bytes);
    EXPECT_EQ(decode_bcd_frequency(std::span<const std::uint8_t, 5>(r.bytes.data(), 5)), r.hz);
  }
  // Digits at 10 GHz and above are dropped.
  EXPECT_EQ(to_vec(encode_bcd_frequency(10'000'000'000ull)), Bytes(5, 0x00));
  // Only the low ten digits are kept: 12014074000 encodes like 2014074000.
  EXPECT_EQ(to_vec(encode_bcd_frequency(12'014'074'000ull)), to_vec(encode_bcd_frequency(2'014'074'000ull)));
  const Bytes odd = {0x0A, 0x00, 0x00, 0x00, 0x00};
  // A non-BCD units byte 0x0A is read as 10, as bcd_value reads it.
  EXPECT_EQ(decode_bcd_frequency(std::span<const std::uint8_t, 5>(odd.data(), 5)), 10u);
}

// The first byte holds the hundreds and the second holds the remainder in BCD: 128 gives 01 28,
// and 200 gives 02 00.
TEST(CivLevel, EncodesAsHundredsThenBcd) {
  const std::pair<std::uint8_t, Bytes> rows[] = {
      {0, {0x00, 0x00}},  {60, {0x00, 0x60}},  {99, {0x00, 0x99}},  {100, {0x01, 0x00}},
      {128, {0x01, 0x28}}, {200, {0x02, 0x00}}, {255, {0x02, 0x55}},
  };
  for (const auto& [v, bytes] : rows) {
    SCOPED_TRACE(int(v));
    EXPECT_EQ(to_vec(encode_level(v)), bytes);
    EXPECT_EQ(parse_bcd_level(bytes), v);
  }
}

// All bytes are read as big-endian BCD pairs and anything above 255 is clamped: 02 56 is 256 and
// gives 255, 00 00 42 gives 42, and 01 02 03 gives 255.
TEST(CivLevel, ParsesBigEndianAndClamps) {
  const std::pair<Bytes, std::uint8_t> rows[] = {
      {{0x00, 0x00}, 0},         {{0x01, 0x28}, 128}, {{0x02, 0x55}, 255}, {{0x02, 0x56}, 255},
      {{0x03, 0x00}, 255},       {{0x09, 0x99}, 255}, {{0x01, 0x02, 0x03}, 255},
      {{0x00, 0x00, 0x42}, 42},  {{0x00, 0x02, 0x55}, 255},
  };
  for (const auto& [bytes, v] : rows) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    EXPECT_EQ(parse_bcd_level(bytes), v);
  }
}

// The field holds span/2 as a frequency: 50000 gives 25000, which is 00 50 02 00 00. Spans not in
// the list (12345, 0) are written as the 10000 span, 00 50 00 00 00.
TEST(CivScopeSpan, WritesHalfSpan) {
  const std::pair<std::uint32_t, Bytes> rows[] = {
      {5000, {0x00, 0x25, 0x00, 0x00, 0x00}},    {20000, {0x00, 0x00, 0x01, 0x00, 0x00}},
      {50000, {0x00, 0x50, 0x02, 0x00, 0x00}},   {100000, {0x00, 0x00, 0x05, 0x00, 0x00}},
      {200000, {0x00, 0x00, 0x10, 0x00, 0x00}},  {500000, {0x00, 0x00, 0x25, 0x00, 0x00}},
      {1000000, {0x00, 0x00, 0x50, 0x00, 0x00}}, {10000, {0x00, 0x50, 0x00, 0x00, 0x00}},
      {12345, {0x00, 0x50, 0x00, 0x00, 0x00}},   {0, {0x00, 0x50, 0x00, 0x00, 0x00}},
  };
  for (const auto& [span, bytes] : rows) {
    SCOPED_TRACE(span);
    EXPECT_EQ(to_vec(encode_scope_half_span(span)), bytes);
  }
}

// Half-spans that are not a listed span give nullopt. 0x75 is 7500, which would be span 15000. All
// zeros is 0, and 0x01 in the third byte is 1000000, which would be span 2000000.
TEST(CivScopeSpan, ReadsSpanFromHalfSpanBytes) {
  // Bytes 1..3 of the field; the units pair and top pair are never read.
  struct Row {
    std::uint8_t b1, b2, b3;
    std::optional<std::uint32_t> span;
  };
  const Row rows[] = {
      {0x25, 0x00, 0x00, 5000},     {0x50, 0x00, 0x00, 10000},   {0x00, 0x01, 0x00, 20000},
      {0x50, 0x02, 0x00, 50000},    {0x00, 0x05, 0x00, 100000},  {0x00, 0x10, 0x00, 200000},
      {0x00, 0x25, 0x00, 500000},   {0x00, 0x50, 0x00, 1000000}, {0x75, 0x00, 0x00, std::nullopt},
      {0x00, 0x00, 0x00, std::nullopt}, {0x00, 0x00, 0x01, std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>{r.b1, r.b2, r.b3}));
    EXPECT_EQ(scope_span_from_half_span_bytes(r.b1, r.b2, r.b3), r.span);
  }
  // 2550 Hz: the units pair 50 is not read, so it counts as 2500.
  const auto field = encode_bcd_frequency(2550);
  // Encoding 2550 gives 50 25 00 00 00; bytes 1..3 read as 2500, so the span is 5000.
  EXPECT_EQ(scope_span_from_half_span_bytes(field[1], field[2], field[3]), 5000u);
  // Every written half-span reads back as its span.
  for (std::uint32_t span : {5000u, 10000u, 20000u, 50000u, 100000u, 200000u, 500000u, 1000000u}) {
    const auto f = encode_scope_half_span(span);
    // Encoding each listed span and decoding its bytes 1..3 must give the span back.
    EXPECT_EQ(scope_span_from_half_span_bytes(f[1], f[2], f[3]), span);
  }
}
