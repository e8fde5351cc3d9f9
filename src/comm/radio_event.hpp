/*
 * Defines RadioEvent, the worker's reports, built the same way as RadioCommand: one struct per
 * report inside a variant, an implicit constructor from any alternative, and get_if for typed
 * access. Tags follow declaration order, so inserting an alternative renumbers every later tag.
 * The static_assert pins the count at 26.
 */
#pragma once
// Messages from the radio worker to the GUI thread and the proxy thread.
// The variant's index is the event's one-byte tag.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct RadioEvent {
  struct Frequency { std::uint64_t hz; };
  struct Mode { std::uint8_t mode; std::uint8_t filter; bool data; };
  struct ActiveVfo { bool vfo_b; };
  struct Split { bool on; };
  // sub_command tells which meter the value belongs to.
  struct Meter { std::uint8_t sub_command; std::uint8_t value; };
  struct Transmitting { bool on; };
  struct AfGain { std::uint8_t level; };
  struct RfGain { std::uint8_t level; };
  struct Squelch { std::uint8_t level; };
  struct RfPower { std::uint8_t level; };
  struct MicGain { std::uint8_t level; };
  struct CompLevel { std::uint8_t level; };
  struct MonitorLevel { std::uint8_t level; };
  // The byte as the radio reports it, not mapped to a named setting.
  struct Preamp { std::uint8_t raw; };
  struct Attenuator { bool on; };
  struct Agc { std::uint8_t raw; };
  struct Tuner { bool on; };
  struct NoiseBlanker { bool on; };
  struct NoiseReduction { bool on; };
  struct NoiseBlankerLevel { std::uint8_t level; };
  struct NoiseReductionLevel { std::uint8_t level; };
  // The levels from one scope sweep.
  struct ScopeLine { std::vector<std::uint8_t> levels; };
  // The full width, the same convention as RadioCommand::SetScopeSpan.
  struct ScopeSpan { std::uint32_t span; };
  struct UsbRxLevel { std::uint8_t level; };
  struct UsbTxLevel { std::uint8_t level; };
  // Text for the user; the worker emits it and then returns false from its pass, which ends the
  // worker.
  struct LinkError { std::string text; };

  using Variant = std::variant<Frequency, Mode, ActiveVfo, Split, Meter, Transmitting, AfGain, RfGain, Squelch,
                               RfPower, MicGain, CompLevel, MonitorLevel, Preamp, Attenuator, Agc, Tuner,
                               NoiseBlanker, NoiseReduction, NoiseBlankerLevel, NoiseReductionLevel, ScopeLine,
                               ScopeSpan, UsbRxLevel, UsbTxLevel, LinkError>;
  Variant value;

  template <class T>
    requires std::is_constructible_v<Variant, T>
  RadioEvent(T v) : value(std::move(v)) {}  // NOLINT: implicit by design

  std::uint8_t tag() const { return static_cast<std::uint8_t>(value.index()); }
  template <class T>
  const T* get_if() const { return std::get_if<T>(&value); }
};
static_assert(std::variant_size_v<RadioEvent::Variant> == 26);
