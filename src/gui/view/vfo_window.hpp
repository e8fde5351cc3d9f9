#pragma once
// The double VFO window's tables and rules, apart from its drawing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// "1 Hz" ... "1 MHz", "Custom" for a step not in tuning_steps (gui/app/tuning.hpp).
std::string_view tuning_step_name(std::uint64_t step);
// The mode as the VFO blocks show it: "LSB", "USB", "AM", "CW", "FM" by CI-V
// mode code, empty for any other.
std::string_view mode_label(std::uint8_t mode);

// The readout digit drawn as the step: the one whose place value is nearest
// the step in decades; none when the step lies beyond the digits.
std::optional<std::size_t> readout_step_digit(std::size_t digit_count, std::uint64_t step);
