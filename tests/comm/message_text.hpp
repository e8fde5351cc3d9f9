/*
 * Turns RadioEvent and RadioCommand values into short texts, so tests can compare them as strings
 * and gtest prints something readable on a mismatch. Events are visited with one branch for each
 * alternative. Meter prints its sub-command as two upper-case hex digits, and ScopeLine prints
 * only its number of levels. A branchless event type hits the static_assert and stops the build.
 * Commands are named only for SetFrequency and SetPtt; every other command prints its tag.
 */
#pragma once
// Readable forms of the link's messages, so tests compare and print them.
#include <fmt/format.h>

#include <string>
#include <type_traits>
#include <variant>

#include "comm/radio_command.hpp"
#include "comm/radio_event.hpp"

inline std::string describe(const RadioEvent& e) {
  // Visits e.value and formats each event's fields in order. Meter 0x02 with value 120 gives
  // "Meter 02 120", and a ScopeLine with 475 levels gives "ScopeLine 475".
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        using E = RadioEvent;
        if constexpr (std::is_same_v<T, E::Frequency>) return fmt::format("Frequency {}", v.hz);
        else if constexpr (std::is_same_v<T, E::Mode>) return fmt::format("Mode {} {} {}", v.mode, v.filter, v.data);
        else if constexpr (std::is_same_v<T, E::ActiveVfo>) return fmt::format("ActiveVfo {}", v.vfo_b ? "B" : "A");
        else if constexpr (std::is_same_v<T, E::Split>) return fmt::format("Split {}", v.on);
        else if constexpr (std::is_same_v<T, E::Meter>) return fmt::format("Meter {:02X} {}", v.sub_command, v.value);
        else if constexpr (std::is_same_v<T, E::Transmitting>) return fmt::format("Transmitting {}", v.on);
        else if constexpr (std::is_same_v<T, E::AfGain>) return fmt::format("AfGain {}", v.level);
        else if constexpr (std::is_same_v<T, E::RfGain>) return fmt::format("RfGain {}", v.level);
        else if constexpr (std::is_same_v<T, E::Squelch>) return fmt::format("Squelch {}", v.level);
        else if constexpr (std::is_same_v<T, E::RfPower>) return fmt::format("RfPower {}", v.level);
        else if constexpr (std::is_same_v<T, E::MicGain>) return fmt::format("MicGain {}", v.level);
        else if constexpr (std::is_same_v<T, E::CompLevel>) return fmt::format("CompLevel {}", v.level);
        else if constexpr (std::is_same_v<T, E::MonitorLevel>) return fmt::format("MonitorLevel {}", v.level);
        else if constexpr (std::is_same_v<T, E::Preamp>) return fmt::format("Preamp {}", v.raw);
        else if constexpr (std::is_same_v<T, E::Attenuator>) return fmt::format("Attenuator {}", v.on);
        else if constexpr (std::is_same_v<T, E::Agc>) return fmt::format("Agc {}", v.raw);
        else if constexpr (std::is_same_v<T, E::Tuner>) return fmt::format("Tuner {}", v.on);
        else if constexpr (std::is_same_v<T, E::NoiseBlanker>) return fmt::format("NoiseBlanker {}", v.on);
        else if constexpr (std::is_same_v<T, E::NoiseReduction>) return fmt::format("NoiseReduction {}", v.on);
        else if constexpr (std::is_same_v<T, E::NoiseBlankerLevel>) return fmt::format("NoiseBlankerLevel {}", v.level);
        else if constexpr (std::is_same_v<T, E::NoiseReductionLevel>)
          return fmt::format("NoiseReductionLevel {}", v.level);
        else if constexpr (std::is_same_v<T, E::ScopeLine>) return fmt::format("ScopeLine {}", v.levels.size());
        else if constexpr (std::is_same_v<T, E::ScopeSpan>) return fmt::format("ScopeSpan {}", v.span);
        else if constexpr (std::is_same_v<T, E::UsbRxLevel>) return fmt::format("UsbRxLevel {}", v.level);
        else if constexpr (std::is_same_v<T, E::UsbTxLevel>) return fmt::format("UsbTxLevel {}", v.level);
        else if constexpr (std::is_same_v<T, E::LinkError>) return fmt::format("LinkError {}", v.text);
        else static_assert(!sizeof(T), "an event without a text form");
      },
      e.value);
}

// The commands the proxy forwards by name, the rest by tag.
inline std::string describe(const RadioCommand& c) {
  // get_if gives a null pointer when c holds another alternative, so each check falls through to
  // the next.
  if (auto* f = c.get_if<RadioCommand::SetFrequency>()) return fmt::format("SetFrequency {}", f->hz);
  if (auto* p = c.get_if<RadioCommand::SetPtt>()) return fmt::format("SetPtt {}", p->on);
  // The tag is the variant index, the same value CoversEveryCommandTag uses to mark what the table
  // covers.
  return fmt::format("command tag {}", c.tag());
}
