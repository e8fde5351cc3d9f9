/*
 * Defines RadioCommand, a movable message that wraps a std::variant with one struct per request.
 * Callers can write try_send(RadioCommand::SetPtt{1}) directly. Tags follow declaration order, so
 * inserting an alternative renumbers every later tag. The static_assert pins the count at 29, so
 * any added or removed alternative breaks the build here first.
 */
#pragma once
// Messages from the GUI thread (or the proxy thread) to the radio worker.
// The variant's index is the command's one-byte tag.
#include <cstdint>
#include <variant>

struct RadioCommand {
  // The full value in hertz; the worker encodes it as five BCD bytes.
  struct SetFrequency { std::uint64_t hz; };
  struct SetMode { std::uint8_t mode; std::uint8_t filter; };
  struct SetDataMode { std::uint8_t on; };
  // For most on flags the worker uses bit 0 only, so 2 counts as off.
  struct SetPtt { std::uint8_t on; };
  struct SelectVfo { std::uint8_t vfo; };  // 0 = A, any other = B
  struct SwapVfo {};
  struct CopyVfo {};
  struct SetSplit { std::uint8_t on; };
  // The level fields take 0..255, and the worker sends them as three BCD digits.
  struct SetAfGain { std::uint8_t level; };
  struct SetRfGain { std::uint8_t level; };
  struct SetSquelch { std::uint8_t level; };
  struct SetMicGain { std::uint8_t level; };
  struct SetRfPower { std::uint8_t level; };
  struct SetCompLevel { std::uint8_t level; };
  struct SetMonitorLevel { std::uint8_t level; };
  struct SetPreamp { std::uint8_t preamp; };
  struct SetAttenuator { std::uint8_t on; };
  struct SetAgc { std::uint8_t agc; };
  struct SetTuner { std::uint8_t on; };
  struct SetNoiseBlanker { std::uint8_t on; };
  struct SetNoiseReduction { std::uint8_t on; };
  struct SetNoiseBlankerLevel { std::uint8_t level; };
  struct SetNoiseReductionLevel { std::uint8_t level; };
  struct SetScopeEnabled { std::uint8_t on; };
  // The full scope width. The worker sends the radio half of it, and a width missing from its
  // table falls back to a default.
  struct SetScopeSpan { std::uint32_t span; };
  struct SetPower { std::uint8_t on; };
  struct SetUsbRxLevel { std::uint8_t level; };
  struct SetUsbTxLevel { std::uint8_t level; };
  // Quit produces no frame; the worker ends its loop when it takes this command.
  struct Quit {};

  using Variant =
      std::variant<SetFrequency, SetMode, SetDataMode, SetPtt, SelectVfo, SwapVfo, CopyVfo, SetSplit, SetAfGain,
                   SetRfGain, SetSquelch, SetMicGain, SetRfPower, SetCompLevel, SetMonitorLevel, SetPreamp,
                   SetAttenuator, SetAgc, SetTuner, SetNoiseBlanker, SetNoiseReduction, SetNoiseBlankerLevel,
                   SetNoiseReductionLevel, SetScopeEnabled, SetScopeSpan, SetPower, SetUsbRxLevel, SetUsbTxLevel,
                   Quit>;
  Variant value;

  // The requires clause limits the implicit constructor to types the variant can hold.
  template <class T>
    requires std::is_constructible_v<Variant, T>
  RadioCommand(T v) : value(std::move(v)) {}  // NOLINT: implicit by design, commands are built inline

  std::uint8_t tag() const { return static_cast<std::uint8_t>(value.index()); }
  template <class T>
  const T* get_if() const { return std::get_if<T>(&value); }
};
static_assert(std::variant_size_v<RadioCommand::Variant> == 29);
