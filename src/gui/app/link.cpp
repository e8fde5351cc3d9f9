/*
 * Manages the serial link to the radio. connect_radio opens the port and starts a worker bound to
 * two fresh channels, commands out and events in; end_radio_link and disconnect_radio stop it and
 * join the thread. Each frame runs the steps in this order: throttle_frequency,
 * run_pending_reconnect, drain_radio_events, handle_link_error, refresh_eibi_after_drain and
 * repaint_after_drain. Draining applies events to the App through EventEffect, but echoes of
 * settings are dropped for 500 ms after a local change. The first event that is not an error marks
 * the link synced and pushes the whole App state to the radio. Power-on arms two automatic
 * reconnects, which are used when link errors arrive before a sync.
 */
#include "gui/app/link.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <string_view>
#include <type_traits>
#include <utility>

#include "comm/radio_worker.hpp"
#include "gui/app/audio_bridge.hpp"
#include "gui/app/radio_commands.hpp"
#include "gui/app/tuning.hpp"
#include "platform/serial_port.hpp"

using namespace std::chrono_literals;

namespace {

constexpr int radio_port_timeout_ms = 1;
constexpr auto quit_wait = 80ms;        // the worker takes one command per 20 ms
constexpr auto power_off_wait = 300ms;  // the worker writes 18 00 and flushes
// At most one frequency command per 50 ms; tuning in between is collapsed, so only the latest
// frequency goes out.
constexpr auto frequency_send_gap = 50ms;
constexpr auto throttle_retry = 10ms;
// A held event that arrives less than 500 ms after last_local_change is dropped, not delayed.
constexpr auto echo_hold_off = 500ms;
// After a link error with attempts left, the reconnect waits 1.5 s, and the wait is checked by
// frames requested every 100 ms.
constexpr auto reconnect_delay = 1500ms;
constexpr auto reconnect_poll = 100ms;
constexpr unsigned power_on_reconnects = 2;

// Used when LinkContext has no repaint target, so run_link_steps can call the steps that take a
// RepaintContext without checking.
struct NoRepaint final : RepaintContext {
  void request_repaint() override {}
  void request_repaint_after(std::chrono::milliseconds) override {}
};

// Strips ASCII whitespace at both ends; an empty or all-blank text gives an empty string, which
// connect_radio treats as no proxy port.
std::string trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(space);
  return std::string(text.substr(first, last - first + 1));
}

// Flushed at once, so the line appears even if the process ends soon after.
void print_error_line(std::string_view text) {
  fmt::print(stderr, "{}\n", text);
  std::fflush(stderr);
}

// The field takes the value; true when it changed.
template <class T, class V>
bool assign_when_different(T& field, V value) {
  // Compares after casting to the field's type, so a value that narrows is compared in its
  // narrowed form. Assigning 1 to an active_vfo that is already 1 returns false, and no repaint is
  // asked for.
  if (field == static_cast<T>(value)) return false;
  field = static_cast<T>(value);
  return true;
}

// Meters, scope lines and link errors are always taken; everything else is
// an echo of a setting and waits out a fresh local change.
bool is_held(const RadioEvent& event) {
  return !(event.get_if<RadioEvent::Meter>() || event.get_if<RadioEvent::ScopeLine>() ||
           event.get_if<RadioEvent::LinkError>());
}

// Applies one event to the App.
struct EventEffect {
  // A visitor for std::visit. Each overload writes an App field only when the value differs and
  // marks a repaint only on a change.
  App& app;
  DrainResult& result;

  // An OR: once any event in this drain wants a repaint, the flag stays set.
  void repaint_when(bool changed) { result.repaint_wanted = result.repaint_wanted || changed; }

  void operator()(const RadioEvent::Frequency& e) {
    // frequency_changed is what makes refresh_eibi_after_drain run.
    const bool changed = assign_when_different(app.vfo().frequency, e.hz);
    if (changed) result.frequency_changed = true;
    repaint_when(changed);
  }
  void operator()(const RadioEvent::Mode& e) {
    VfoState& vfo = app.vfo();
    bool changed = assign_when_different(vfo.mode, e.mode);
    // The assignment comes before the ||, so all three fields are written; writing `changed ||`
    // first would short-circuit and skip the later fields.
    changed = assign_when_different(vfo.filter, e.filter) || changed;
    changed = assign_when_different(vfo.is_data_mode, e.data) || changed;
    repaint_when(changed);
  }
  void operator()(const RadioEvent::ActiveVfo& e) {
    repaint_when(assign_when_different(app.active_vfo, e.vfo_b ? 1 : 0));
  }
  void operator()(const RadioEvent::Split& e) { repaint_when(assign_when_different(app.split_active, e.on)); }
  void operator()(const RadioEvent::Meter& e) {
    std::uint8_t* meter = nullptr;
    // Only the listed sub_command values map to fields; any other is ignored, with no repaint.
    switch (e.sub_command) {
      case 0x02: meter = &app.meter_s; break;
      case 0x11: meter = &app.meter_po; break;
      case 0x12: meter = &app.meter_swr; break;
      case 0x13: meter = &app.meter_alc; break;
      case 0x14: meter = &app.meter_comp; break;
      default: return;  // 01 and the others are not shown
    }
    // The value is always stored, but a repaint is asked for only while the Mid window's show flag
    // is set.
    if (assign_when_different(*meter, e.value)) repaint_when(app.windows[WindowRow::Mid].show);
  }
  void operator()(const RadioEvent::Transmitting& e) {
    repaint_when(assign_when_different(app.is_transmitting, e.on));
  }
  void operator()(const RadioEvent::AfGain& e) { repaint_when(assign_when_different(app.af_gain, e.level)); }
  void operator()(const RadioEvent::RfGain& e) { repaint_when(assign_when_different(app.rf_gain, e.level)); }
  void operator()(const RadioEvent::Squelch& e) { repaint_when(assign_when_different(app.squelch, e.level)); }
  void operator()(const RadioEvent::RfPower& e) { repaint_when(assign_when_different(app.rf_power, e.level)); }
  void operator()(const RadioEvent::MicGain& e) { repaint_when(assign_when_different(app.mic_gain, e.level)); }
  void operator()(const RadioEvent::CompLevel& e) { repaint_when(assign_when_different(app.comp_level, e.level)); }
  void operator()(const RadioEvent::MonitorLevel& e) {
    repaint_when(assign_when_different(app.monitor_level, e.level));
  }
  void operator()(const RadioEvent::Preamp& e) { repaint_when(assign_when_different(app.preamp, e.raw)); }
  void operator()(const RadioEvent::Attenuator& e) { repaint_when(assign_when_different(app.attenuator, e.on)); }
  void operator()(const RadioEvent::Agc& e) { repaint_when(assign_when_different(app.agc, e.raw)); }
  void operator()(const RadioEvent::Tuner& e) { repaint_when(assign_when_different(app.tuner, e.on)); }
  void operator()(const RadioEvent::NoiseBlanker& e) {
    repaint_when(assign_when_different(app.noise_blanker, e.on));
  }
  void operator()(const RadioEvent::NoiseReduction& e) {
    repaint_when(assign_when_different(app.noise_reduction, e.on));
  }
  void operator()(const RadioEvent::NoiseBlankerLevel& e) {
    repaint_when(assign_when_different(app.noise_blanker_level, e.level));
  }
  void operator()(const RadioEvent::NoiseReductionLevel& e) {
    repaint_when(assign_when_different(app.noise_reduction_level, e.level));
  }
  void operator()(const RadioEvent::ScopeLine& e) {
    // The line always goes into the waterfall; a repaint is asked for only while the Scope window
    // is shown.
    if (apply_scope_line(app.waterfall, e.levels)) repaint_when(app.windows[WindowRow::Scope].show);
  }
  void operator()(const RadioEvent::ScopeSpan& e) {
    if (assign_when_different(app.scope_span, e.span)) repaint_when(app.windows[WindowRow::Scope].show);
  }
  void operator()(const RadioEvent::UsbRxLevel& e) {
    repaint_when(assign_when_different(app.usb_rx_level, e.level));
  }
  void operator()(const RadioEvent::UsbTxLevel& e) {
    repaint_when(assign_when_different(app.usb_tx_level, e.level));
  }
  void operator()(const RadioEvent::LinkError& e) { result.link_error = e.text; }  // a later one replaces it
};

}  // namespace

Result<void> connect_radio(App& app, const LinkContext& link) {
  // A link still up is closed first (transmit-off included), so `connected`
  // never outlives its worker, whatever happens to this open.
  if (app.link.connected || app.link.radio_worker_thread.running()) disconnect_radio(app);
  // Any connection, manual or due, replaces a pending reconnect.
  app.link.reconnect_deadline.reset();

  // New channels on every connection. The App keeps a command sender for send_command, and the
  // worker gets one too.
  auto [command_sender, command_receiver] = make_channel<RadioCommand>();
  auto [event_sender, event_receiver] = make_channel<RadioEvent>();
  app.link.command_sender = command_sender;
  app.link.event_receiver = std::move(event_receiver);
  // Cleared before the worker starts, since the last end_radio_link left it set.
  app.link.worker_stop_flag->store(false);

  std::optional<std::string> proxy_name;
  // A proxy port is passed only when its name is not blank after trimming.
  if (auto name = trimmed(app.proxy_port_name); !name.empty()) proxy_name = std::move(name);

  auto port = SerialPort::open(app.port_name, app.baud_rate, radio_port_timeout_ms);
  // On failure the channels have already been replaced and connected is still false, left so by
  // the disconnect above.
  if (!port) return fail(fmt::format("Erreur d'ouverture: {}", port.error()));

  app.link.radio_worker_thread = RadioWorkerThread(WorkerStart{
      .port = std::move(*port),
      .commands = std::move(command_receiver),
      .command_sender = std::move(command_sender),
      .events = std::move(event_sender),
      .proxy_port_name = std::move(proxy_name),
      .stop_flag = app.link.worker_stop_flag,
      .request_repaint = repaint_callable(link.repaint),
      .baud_rate = app.baud_rate,
      .civ_address = civ_address(app.selected_radio),
      .clock = app.clock,
      .radio_may_be_keyed = app.link.radio_may_be_keyed,
  });
  // connected is set only once the worker exists. synced stays false until drain_radio_events sees
  // the first event that is not an error. The configuration window is hidden only on success.
  app.link.connected = true;
  app.link.synced = false;
  app.windows[WindowRow::Config].show = false;
  return {};
}

// The link goes first, then both audio bridges.
void disconnect_radio(App& app) {
  end_radio_link(app);
  stop_rx_monitor_bridge(app);
  stop_tx_injection_bridge(app);
}

// PTT off is sent first when transmitting, then Quit. The 80 ms wait lets the worker take about
// four queued commands at 20 ms each before the stop flag is set. The worker's radio_may_be_keyed
// is carried into the next WorkerStart.
void end_radio_link(App& app) {
  if (app.is_transmitting) {
    send_command(app, RadioCommand::SetPtt{0});
    app.is_transmitting = false;
  }
  send_command(app, RadioCommand::Quit{});
  app.clock->sleep_for(quit_wait);
  app.link.worker_stop_flag->store(true);
  // The worker and its proxy are gone before the link counts as closed, so
  // nothing of this link runs on into the next one or past the exit.
  if (auto end = app.link.radio_worker_thread.stop_and_join()) app.link.radio_may_be_keyed = end->radio_may_be_keyed;
  app.link.connected = false;
  app.link.synced = false;
  // A manual disconnect or power action outranks a pending reconnect; the
  // link-error step sets a new one after this.
  app.link.reconnect_deadline.reset();
  app.link.command_sender.reset();
  app.link.event_receiver.reset();  // waiting events go with it
}

// Each group of set commands follows the SelectVfo it belongs to, since these commands carry no
// VFO. VFO A's group is sent, then VFO B's, then the active VFO is selected again before the
// shared settings, with PTT last.
void push_radio_state(App& app) {
  using C = RadioCommand;
  const C commands[] = {
      C::SelectVfo{0},
      C::SetFrequency{app.vfos[0].frequency},
      C::SetMode{app.vfos[0].mode, app.vfos[0].filter},
      C::SetDataMode{app.vfos[0].is_data_mode},
      C::SelectVfo{1},
      C::SetFrequency{app.vfos[1].frequency},
      C::SetMode{app.vfos[1].mode, app.vfos[1].filter},
      C::SetDataMode{app.vfos[1].is_data_mode},
      C::SelectVfo{app.active_vfo},
      C::SetSplit{app.split_active},
      C::SetAfGain{app.af_gain},
      C::SetRfGain{app.rf_gain},
      C::SetSquelch{app.squelch},
      C::SetMicGain{app.mic_gain},
      C::SetRfPower{app.rf_power},
      C::SetCompLevel{app.comp_level},
      C::SetMonitorLevel{app.monitor_level},
      C::SetPreamp{app.preamp},
      C::SetAttenuator{app.attenuator},
      C::SetAgc{app.agc},
      C::SetTuner{app.tuner},
      C::SetNoiseBlanker{app.noise_blanker},
      C::SetNoiseReduction{app.noise_reduction},
      C::SetNoiseBlankerLevel{app.noise_blanker_level},
      C::SetNoiseReductionLevel{app.noise_reduction_level},
      C::SetScopeEnabled{app.scope_enabled},
      C::SetScopeSpan{app.scope_span},
      C::SetUsbRxLevel{app.usb_rx_level},
      C::SetUsbTxLevel{app.usb_tx_level},
      C::SetPtt{app.is_transmitting},
  };
  // Keeps the list at 30 entries; adding or removing a command needs this count changed too.
  static_assert(std::extent_v<decltype(commands)> == 30);
  for (const auto& command : commands) send_command(app, command);
}

void throttle_frequency(App& app, RepaintContext& repaint, Instant now) {
  const std::uint64_t frequency = app.vfo().frequency;
  // Nothing is sent before sync; push_radio_state sends the frequencies at that point.
  if (!app.link.connected || !app.link.synced || frequency == app.link.last_sent_frequency) return;
  // Tuning 20 ms after the last send is not sent now: a frame is asked for in 10 ms, and the first
  // frame 50 ms or more after the last send sends the latest value.
  if (now - app.link.last_frequency_send >= frequency_send_gap) {
    send_command(app, RadioCommand::SetFrequency{frequency});
    app.link.last_sent_frequency = frequency;
    app.link.last_frequency_send = now;
  } else {
    repaint.request_repaint_after(throttle_retry);  // a later frame sends it
  }
}

// While waiting, it asks for a frame every 100 ms so the deadline is seen without input. A failed
// attempt sets the status text and zeroes the attempts, so no further automatic try follows.
void run_pending_reconnect(App& app, const LinkContext& link, Instant now) {
  if (!app.link.reconnect_deadline) return;
  if (now < *app.link.reconnect_deadline) {
    if (link.repaint) link.repaint->request_repaint_after(reconnect_poll);
    return;
  }
  app.link.reconnect_deadline.reset();
  if (auto connected = connect_radio(app, link); !connected) {
    const std::string text = fmt::format("Échec reconnexion automatique : {}", connected.error());
    print_error_line(text);
    app.link.status_text = text;
    app.link.reconnect_attempts = 0;
  }
}

DrainResult drain_radio_events(App& app, Instant now) {
  DrainResult result;
  if (!app.link.event_receiver) return result;
  // A closed channel reads as empty.
  while (auto event = app.link.event_receiver->try_recv()) {
    // The event that triggers the sync falls inside the new hold-off itself, unless it is a meter
    // or scope line.
    if (!app.link.synced && !event->get_if<RadioEvent::LinkError>()) {
      app.link.synced = true;
      app.link.reconnect_attempts = 0;
      push_radio_state(app);
      // The push selects VFO B and back while the polls run on: what the radio
      // reports meanwhile (a B frequency read as A's, the settings it had) waits
      // out the hold-off, so the station's state wins at every connection.
      stamp_local_change(app, now);
      result.repaint_wanted = true;
    }
    // After a stamp at t, a scope line at t+100 ms is applied; a frequency echo at t+100 ms is
    // dropped, and one at t+600 ms is applied.
    if (is_held(*event) && now - app.link.last_local_change < echo_hold_off) continue;
    std::visit(EventEffect{app, result}, event->value);
  }
  return result;
}

// After power-on sets 2 attempts: a first error before any sync leaves 1 and reconnects 1.5 s
// later, a second leaves 0 and reconnects, and a third disconnects and shows the error. A sync
// sets the attempts to 0, so errors after it disconnect at once.
void handle_link_error(App& app, const DrainResult& drain, Instant now) {
  if (!drain.link_error) return;
  if (app.link.reconnect_attempts > 0) {
    --app.link.reconnect_attempts;
    disconnect_radio(app);
    app.link.status_text = reconnect_pending_text;
    app.link.reconnect_deadline = now + reconnect_delay;
  } else {
    disconnect_radio(app);
    app.link.status_text = *drain.link_error;
  }
}

void refresh_eibi_after_drain(App& app, const DrainResult& drain) {
  if (drain.frequency_changed) refresh_eibi(app, app.vfo().frequency);
}

void repaint_after_drain(RepaintContext& repaint, const DrainResult& drain) {
  if (drain.repaint_wanted) repaint.request_repaint();
}

// The same order as the frame. The drain steps are skipped when no receiver exists, which is the
// case before the first connection and after any disconnect.
void run_link_steps(App& app, const LinkContext& link, Instant now) {
  static NoRepaint no_repaint;
  RepaintContext& repaint = link.repaint ? *link.repaint : no_repaint;
  throttle_frequency(app, repaint, now);
  run_pending_reconnect(app, link, now);
  if (!app.link.event_receiver) return;
  const DrainResult drain = drain_radio_events(app, now);
  handle_link_error(app, drain, now);
  refresh_eibi_after_drain(app, drain);
  repaint_after_drain(repaint, drain);
}

// A failure is only printed to stderr; status_text keeps its old value.
void connect_clicked(App& app, const LinkContext& link) {
  if (auto connected = connect_radio(app, link); !connected)
    print_error_line(fmt::format("Erreur : {}", connected.error()));
}

void disconnect_clicked(App& app) { disconnect_radio(app); }

// Reconnects are armed before connecting. When the link is already up, only the power-on command
// is sent.
void power_on_clicked(App& app, const LinkContext& link) {
  app.link.reconnect_attempts = power_on_reconnects;
  if (app.link.connected) {
    send_command(app, RadioCommand::SetPower{1});
    return;
  }
  if (auto connected = connect_radio(app, link); !connected) {
    print_error_line(fmt::format("Erreur : {}", connected.error()));
    return;
  }
  send_command(app, RadioCommand::SetPower{1});
}

// Blocks the calling thread for 300 ms so the worker can write the power-off, then disconnects,
// which also clears any pending reconnect.
void power_off_clicked(App& app) {
  send_command(app, RadioCommand::SetPower{0});
  app.clock->sleep_for(power_off_wait);
  disconnect_radio(app);
}
