/*
 * Handles the radio setting controls. Each operation stamps last_local_change, updates the App's
 * field and, where there is one, sends the matching command through a gate. The receive chain's
 * switches and PTT use send_when_up, and the levels and scope settings use send_when_open. Four
 * on/off switches share the toggle template. level_changed maps a Level to its field and its
 * command through two switches in the same order.
 */
#include "gui/app/radio_settings.hpp"

#include "gui/app/radio_commands.hpp"

namespace {

// Flips the flag first and builds the command from the new value. While the link is not up, only
// the App's state changes.
template <class Command>
void toggle(App& app, bool& flag) {
  stamp_local_change(app);
  flag = !flag;
  send_when_up(app, Command{flag});
}

}  // namespace

void toggle_transmit(App& app) {
  stamp_local_change(app);
  app.is_transmitting = !app.is_transmitting;
  send_when_up(app, RadioCommand::SetPtt{app.is_transmitting});
}

// Stamps the change but sends nothing; the lock stays local.
void toggle_tx_lock(App& app) {
  stamp_local_change(app);
  app.tx_lock = !app.tx_lock;
}

void choose_preamp(App& app, std::uint8_t preamp) {
  stamp_local_change(app);
  app.preamp = preamp;
  send_when_up(app, RadioCommand::SetPreamp{preamp});
}

void choose_agc(App& app, std::uint8_t agc) {
  stamp_local_change(app);
  app.agc = agc;
  send_when_up(app, RadioCommand::SetAgc{agc});
}

void toggle_noise_blanker(App& app) { toggle<RadioCommand::SetNoiseBlanker>(app, app.noise_blanker); }
void toggle_noise_reduction(App& app) { toggle<RadioCommand::SetNoiseReduction>(app, app.noise_reduction); }
void toggle_attenuator(App& app) { toggle<RadioCommand::SetAttenuator>(app, app.attenuator); }
void toggle_tuner(App& app) { toggle<RadioCommand::SetTuner>(app, app.tuner); }

// Each Level has a case. The final return only covers a value outside the enum, which then falls
// back to af_gain.
std::uint8_t& level_field(App& app, Level level) {
  switch (level) {
    case Level::AfGain: return app.af_gain;
    case Level::RfGain: return app.rf_gain;
    case Level::Squelch: return app.squelch;
    case Level::NoiseBlankerLevel: return app.noise_blanker_level;
    case Level::NoiseReductionLevel: return app.noise_reduction_level;
    case Level::MicGain: return app.mic_gain;
    case Level::CompLevel: return app.comp_level;
    case Level::MonitorLevel: return app.monitor_level;
    case Level::RfPower: return app.rf_power;
    case Level::UsbRxLevel: return app.usb_rx_level;
    case Level::UsbTxLevel: return app.usb_tx_level;
  }
  return app.af_gain;
}

// Reads the field after the caller has changed it. The field and the command come from two
// separate switches, so a new Level needs a case in both.
void level_changed(App& app, Level level) {
  stamp_local_change(app);
  const std::uint8_t v = level_field(app, level);
  using C = RadioCommand;
  const RadioCommand command = [&]() -> RadioCommand {
    switch (level) {
      case Level::AfGain: return C::SetAfGain{v};
      case Level::RfGain: return C::SetRfGain{v};
      case Level::Squelch: return C::SetSquelch{v};
      case Level::NoiseBlankerLevel: return C::SetNoiseBlankerLevel{v};
      case Level::NoiseReductionLevel: return C::SetNoiseReductionLevel{v};
      case Level::MicGain: return C::SetMicGain{v};
      case Level::CompLevel: return C::SetCompLevel{v};
      case Level::MonitorLevel: return C::SetMonitorLevel{v};
      case Level::RfPower: return C::SetRfPower{v};
      case Level::UsbRxLevel: return C::SetUsbRxLevel{v};
      case Level::UsbTxLevel: return C::SetUsbTxLevel{v};
    }
    return C::SetAfGain{v};
  }();
  // A level goes out as soon as the port is open; the first answer's state
  // push would bring it anyway.
  send_when_open(app, command);
}

// The flag goes out as a byte, 1 for on and 0 for off.
void toggle_scope_stream(App& app) {
  app.scope_enabled = !app.scope_enabled;
  stamp_local_change(app);
  send_when_open(app, RadioCommand::SetScopeEnabled{static_cast<std::uint8_t>(app.scope_enabled ? 1 : 0)});
}

void choose_scope_span(App& app, std::uint32_t span) {
  // Picking the current span returns early, without stamping a change or sending anything.
  if (span == app.scope_span) return;
  app.scope_span = span;
  stamp_local_change(app);
  send_when_open(app, RadioCommand::SetScopeSpan{span});
}
