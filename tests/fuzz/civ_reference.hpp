#pragma once
// A second, plain reading of the CI-V framing rules, written apart from the
// parser's own, for the fuzz targets to compare against: first FE FE pair,
// first FD after it, a frame is FE FE through FD and takes the bytes before it
// along; a buffer of more than 1024 bytes with no FD loses its bytes through
// the first FE; a buffer without a pair waits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "comm/radio_event.hpp"

using Frame = std::vector<std::uint8_t>;

// Cuts every whole frame from the front of buffer, in order.
inline std::vector<Frame> reference_frames(std::vector<std::uint8_t>& buffer) {
  std::vector<Frame> frames;
  for (;;) {
    std::size_t p = 0;
    while (p + 1 < buffer.size() && !(buffer[p] == 0xFE && buffer[p + 1] == 0xFE)) ++p;
    if (p + 1 >= buffer.size()) break;
    std::size_t q = p + 2;
    while (q < buffer.size() && buffer[q] != 0xFD) ++q;
    if (q >= buffer.size()) {
      if (buffer.size() > 1024) buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(p + 1));
      break;
    }
    frames.emplace_back(buffer.begin() + static_cast<std::ptrdiff_t>(p),
                        buffer.begin() + static_cast<std::ptrdiff_t>(q + 1));
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(q + 1));
  }
  return frames;
}

// One event as text: its tag and every field, to compare two event lists.
inline std::string event_text(const RadioEvent& event) {
  std::string out = std::to_string(event.tag()) + ":";
  std::visit(
      [&out](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, RadioEvent::Mode>) {
          out += std::to_string(e.mode) + "," + std::to_string(e.filter) + "," + std::to_string(e.data);
        } else if constexpr (std::is_same_v<T, RadioEvent::Meter>) {
          out += std::to_string(e.sub_command) + "," + std::to_string(e.value);
        } else if constexpr (std::is_same_v<T, RadioEvent::ScopeLine>) {
          for (auto b : e.levels) out += std::to_string(b) + ",";
        } else if constexpr (std::is_same_v<T, RadioEvent::LinkError>) {
          out += e.text;
        } else {
          const auto& [value] = e;
          out += std::to_string(+value);
        }
      },
      event.value);
  return out;
}
