/*
 * Implements the CI-V codec: model lookups by text and by address, frame assembly, and the BCD
 * encodings for frequencies, levels and scope spans. Model lookups scan the header's tables, whose
 * positions match the RadioModel values. Frequencies travel as five BCD bytes with the lowest
 * digit pair first. The scope span goes through one table in both directions, full width one way
 * and half width the other.
 */
#include "comm/civ.hpp"

#include <algorithm>

// Linear scan for an exact match; any other spelling or case gives nullopt.
std::optional<RadioModel> radio_model_from_text(std::string_view text) {
  for (int i = 0; i < radio_model_count; ++i) {
    if (radio_model_texts[static_cast<std::size_t>(i)] == text) return static_cast<RadioModel>(i);
  }
  return std::nullopt;
}

std::uint64_t max_frequency(RadioModel m) {
  switch (m) {
    case RadioModel::Ic7300:
    case RadioModel::Ic7610:
      return hf_top_frequency_hz;
    case RadioModel::Ic705:
    case RadioModel::Ic9700:
    case RadioModel::Ic7100:
      return vhf_top_frequency_hz;
  }
  // Reached only when m holds a value outside the listed enumerators; it falls back to the HF top.
  return hf_top_frequency_hz;
}

std::uint64_t max_frequency_for_civ_address(std::uint8_t address) {
  for (int i = 0; i < radio_model_count; ++i) {
    if (civ_address_table[static_cast<std::size_t>(i)] == address) return max_frequency(static_cast<RadioModel>(i));
  }
  // An address we do not know: the range every model covers.
  return hf_top_frequency_hz;
}

std::vector<std::uint8_t> build_civ_frame(std::uint8_t address, std::uint8_t command,
                                          std::optional<std::uint8_t> sub_command,
                                          std::span<const std::uint8_t> data) {
  // Five header bytes (two preambles, address, controller, command), an optional sub-command, the
  // data, then the end byte; with no sub-command and five data bytes that makes 11.
  std::vector<std::uint8_t> frame(5 + (sub_command ? 1 : 0) + data.size() + 1);
  frame[0] = civ_preamble;
  frame[1] = civ_preamble;
  frame[2] = address;
  frame[3] = civ_controller;
  frame[4] = command;
  std::size_t i = 5;
  if (sub_command) frame[i++] = *sub_command;
  std::copy(data.begin(), data.end(), frame.begin() + static_cast<std::ptrdiff_t>(i));
  frame.back() = civ_end;
  return frame;
}

// Tens go in the high nibble and units in the low one: 42 becomes 0x42.
std::uint8_t bcd_byte(unsigned value_0_99) {
  return static_cast<std::uint8_t>(((value_0_99 / 10) << 4) | (value_0_99 % 10));
}

unsigned bcd_value(std::uint8_t byte) { return (byte >> 4) * 10u + (byte & 0x0Fu); }

// The lowest digit pair comes first, ten digits in all: 14,074,000 Hz becomes 00 40 07 14 00.
std::array<std::uint8_t, 5> encode_bcd_frequency(std::uint64_t hertz) {
  std::array<std::uint8_t, 5> out{};
  for (auto& b : out) {
    b = bcd_byte(static_cast<unsigned>(hertz % 100));
    hertz /= 100;
  }
  return out;
}

std::uint64_t decode_bcd_frequency(std::span<const std::uint8_t, 5> bytes) {
  std::uint64_t hz = 0;
  // Walks from the last byte back to the first, reversing the order that encode_bcd_frequency
  // writes.
  for (std::size_t i = 5; i-- > 0;) hz = hz * 100 + bcd_value(bytes[i]);
  return hz;
}

std::array<std::uint8_t, 2> encode_level(std::uint8_t value) {
  // The first byte holds the hundreds (0 to 2) and the second byte the last two digits as BCD: 255
  // becomes 02 55.
  return {static_cast<std::uint8_t>(value / 100), bcd_byte(value % 100)};
}

std::uint8_t parse_bcd_level(std::span<const std::uint8_t> bytes) {
  std::uint64_t sum = 0;
  for (std::uint8_t b : bytes) {
    // Big-endian: 02 55 gives 2*100 + 55 = 255.
    sum = sum * 100 + bcd_value(b);
    if (sum > 255) return 255;  // stays above the clamp whatever follows
  }
  return static_cast<std::uint8_t>(sum);
}

namespace {
struct SpanRow {
  std::uint32_t span;
  std::uint32_t half_span;
};
constexpr std::array<SpanRow, 8> span_rows = {{{5000, 2500},
                                               {10000, 5000},
                                               {20000, 10000},
                                               {50000, 25000},
                                               {100000, 50000},
                                               {200000, 100000},
                                               {500000, 250000},
                                               {1000000, 500000}}};
constexpr std::uint32_t fallback_half_span = 5000;
}  // namespace

// A span missing from the table falls back to a half span of 5000.
std::uint32_t scope_half_span_for(std::uint32_t span) {
  for (const auto& row : span_rows) {
    if (row.span == span) return row.half_span;
  }
  return fallback_half_span;
}

std::array<std::uint8_t, 5> encode_scope_half_span(std::uint32_t span) {
  return encode_bcd_frequency(scope_half_span_for(span));
}

std::optional<std::uint32_t> scope_span_from_half_span_bytes(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  // Bytes 1 to 3 carry the hundreds, ten-thousands and millions digit pairs. Byte 0 (units and
  // tens) is zero for every table entry and is not read. For example, a half span of 25000 arrives
  // as b1=0x50 and b2=0x02: 50*100 + 2*10000 = 25000, which maps to span 50000.
  const std::uint32_t half = bcd_value(b1) * 100u + bcd_value(b2) * 10'000u + bcd_value(b3) * 1'000'000u;
  for (const auto& row : span_rows) {
    if (row.half_span == half) return row.span;
  }
  return std::nullopt;
}
