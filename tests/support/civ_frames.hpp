#pragma once
// CI-V frames as tests write and expect them.
#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t ic7300 = 0x94;

// FE FE 94 E0 body FD: what the station writes to an IC-7300.
inline Bytes to_radio(const Bytes& body, std::uint8_t address = ic7300) {
  Bytes out = {0xFE, 0xFE, address, 0xE0};
  out.insert(out.end(), body.begin(), body.end());
  out.push_back(0xFD);
  return out;
}
// FE FE E0 94 body FD: what the radio answers.
inline Bytes from_radio(const Bytes& body, std::uint8_t address = ic7300) {
  Bytes out = {0xFE, 0xFE, 0xE0, address};
  out.insert(out.end(), body.begin(), body.end());
  out.push_back(0xFD);
  return out;
}
// The part between the four-byte head and FD.
inline Bytes body_of(const Bytes& frame) {
  if (frame.size() < 6) return {};
  return Bytes(frame.begin() + 4, frame.end() - 1);
}
// 150 × FE, then the power-on frame.
inline Bytes power_on_block(std::uint8_t address = ic7300) {
  Bytes block(150, 0xFE);
  const Bytes on = to_radio({0x18, 0x01}, address);
  block.insert(block.end(), on.begin(), on.end());
  return block;
}
