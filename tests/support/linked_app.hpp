#pragma once
// An App whose command channel the test holds in place of a radio worker,
// and the commands the panels sent, in a readable form.
#include <fmt/format.h>

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "comm/radio_command.hpp"
#include "gui/app/app.hpp"
#include "platform/channel.hpp"
#include "support/temp_dir.hpp"

// Names a command with its fields, e.g. SetFrequency with hz 7074000 gives "SetFrequency 7074000".
inline std::string describe(const RadioCommand& c) {
  // Only the branch that matches each alternative's type is compiled. Any alternative not listed
  // falls to the last branch, which shows only its tag, so a new command still gets a description,
  // though a poorer one.
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        using C = RadioCommand;
        if constexpr (std::is_same_v<T, C::SetFrequency>) return fmt::format("SetFrequency {}", v.hz);
        else if constexpr (std::is_same_v<T, C::SetMode>) return fmt::format("SetMode {} filter {}", v.mode, v.filter);
        else if constexpr (std::is_same_v<T, C::SetDataMode>) return fmt::format("SetDataMode {}", v.on);
        else if constexpr (std::is_same_v<T, C::SetPtt>) return fmt::format("SetPtt {}", v.on);
        else if constexpr (std::is_same_v<T, C::SelectVfo>) return fmt::format("SelectVfo {}", v.vfo);
        else if constexpr (std::is_same_v<T, C::SwapVfo>) return "SwapVfo";
        else if constexpr (std::is_same_v<T, C::CopyVfo>) return "CopyVfo";
        else if constexpr (std::is_same_v<T, C::SetSplit>) return fmt::format("SetSplit {}", v.on);
        else if constexpr (std::is_same_v<T, C::SetPreamp>) return fmt::format("SetPreamp {}", v.preamp);
        else if constexpr (std::is_same_v<T, C::SetAgc>) return fmt::format("SetAgc {}", v.agc);
        else if constexpr (std::is_same_v<T, C::SetAttenuator>) return fmt::format("SetAttenuator {}", v.on);
        else if constexpr (std::is_same_v<T, C::SetTuner>) return fmt::format("SetTuner {}", v.on);
        else if constexpr (std::is_same_v<T, C::SetNoiseBlanker>) return fmt::format("SetNoiseBlanker {}", v.on);
        else if constexpr (std::is_same_v<T, C::SetNoiseReduction>) return fmt::format("SetNoiseReduction {}", v.on);
        else if constexpr (std::is_same_v<T, C::SetAfGain>) return fmt::format("SetAfGain {}", v.level);
        else if constexpr (std::is_same_v<T, C::SetRfGain>) return fmt::format("SetRfGain {}", v.level);
        else if constexpr (std::is_same_v<T, C::SetSquelch>) return fmt::format("SetSquelch {}", v.level);
        else if constexpr (std::is_same_v<T, C::SetMicGain>) return fmt::format("SetMicGain {}", v.level);
        else if constexpr (std::is_same_v<T, C::SetRfPower>) return fmt::format("SetRfPower {}", v.level);
        else if constexpr (std::is_same_v<T, C::SetCompLevel>) return fmt::format("SetCompLevel {}", v.level);
        else if constexpr (std::is_same_v<T, C::SetMonitorLevel>) return fmt::format("SetMonitorLevel {}", v.level);
        else if constexpr (std::is_same_v<T, C::SetNoiseBlankerLevel>)
          return fmt::format("SetNoiseBlankerLevel {}", v.level);
        else if constexpr (std::is_same_v<T, C::SetNoiseReductionLevel>)
          return fmt::format("SetNoiseReductionLevel {}", v.level);
        else if constexpr (std::is_same_v<T, C::SetScopeEnabled>) return fmt::format("SetScopeEnabled {}", v.on);
        else if constexpr (std::is_same_v<T, C::SetScopeSpan>) return fmt::format("SetScopeSpan {}", v.span);
        else if constexpr (std::is_same_v<T, C::SetUsbRxLevel>) return fmt::format("SetUsbRxLevel {}", v.level);
        else if constexpr (std::is_same_v<T, C::SetUsbTxLevel>) return fmt::format("SetUsbTxLevel {}", v.level);
        else return fmt::format("tag {}", C(v).tag());
      },
      c.value);
}

// Members are built in the order they are declared: dir is set up before app and torn down after
// it.
struct LinkedApp {
  TempDir dir;  // tuning refreshes the EiBi lists from the working directory's database
  App app;
  // Nothing reads this receiver except sent(), so the commands pile up there between calls.
  Receiver<RadioCommand> radio;

  // Connected and, unless told otherwise, heard from.
  explicit LinkedApp(bool synced = true) {
    // The app's command_sender is replaced by this channel's sender, so whatever the panels send
    // reaches only the test.
    auto [sender, receiver] = make_channel<RadioCommand>();
    app.link.command_sender = std::move(sender);
    radio = std::move(receiver);
    // No worker sets these flags, so they are set by hand. With synced false, a test sees how the
    // app acts while connected but before the radio has been heard from.
    app.link.connected = true;
    app.link.synced = synced;
  }

  // Everything sent since the last call.
  std::vector<std::string> sent() {
    // try_recv never blocks. Once the queue is empty the loop ends, so a second call with nothing
    // new returns an empty vector.
    std::vector<std::string> out;
    while (auto c = radio.try_recv()) out.push_back(describe(*c));
    return out;
  }
};
