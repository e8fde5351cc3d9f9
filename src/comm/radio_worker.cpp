/*
 * Runs the radio worker thread, which owns the serial port. It turns RadioCommands into CI-V
 * frames, polls meters and settings on timers, and hands replies to parse_replies, which emits
 * RadioEvents to the GUI and the proxy. Each pass takes at most one command, then checks the
 * power-on phase and the watchdog, polls, reads and parses. The worker also starts the proxy
 * thread and gives it the command sender. release() then closes the port, drops the channels and
 * joins that thread, first writing transmit-off when the radio may still be keyed.
 */
#include "comm/radio_worker.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <thread>
#include <utility>

#include "comm/civ.hpp"
#include "comm/proxy_emulator.hpp"
#include "comm/reply_parser.hpp"
#include "comm/thread_setup.hpp"

using namespace std::chrono_literals;

namespace {

constexpr auto start_pause = 150ms;
// The minimum spacing between two commands taken from the channel.
constexpr auto command_gap = 20ms;
constexpr auto scope_enable_pause = 20ms;
constexpr auto scope_span_pause = 25ms;
constexpr auto power_on_pause = 350ms;
// While the power-on phase lasts, polling, the watchdog and read errors are all suspended.
constexpr auto power_on_length = 5000ms;
// Outside power-on, going this long without a valid frame ends the worker with a link error.
constexpr auto watchdog_limit = 2500ms;
constexpr auto pause_after_data = 1ms;
constexpr auto pause_idle = 2ms;
// Read time-out for the proxy port, in milliseconds.
constexpr int proxy_timeout_ms = 10;
constexpr std::size_t read_chunk_size = 1024;
constexpr std::size_t power_on_wakeup_bytes = 150;

// FE FE address E0 head... tail... FD
std::vector<std::uint8_t> civ_frame(std::uint8_t address, std::initializer_list<std::uint8_t> head,
                                    std::span<const std::uint8_t> tail = {}) {
  // The first head byte becomes the command, and the rest of head plus tail become data, with no
  // separate sub-command. For example, civ_frame(a, {0x14, 0x01}, {0x01, 0x28}) gives FE FE a E0
  // 14 01 01 28 FD.
  std::vector<std::uint8_t> data(head.begin() + 1, head.end());
  data.insert(data.end(), tail.begin(), tail.end());
  return build_civ_frame(address, *head.begin(), std::nullopt, data);
}

// Keeps bit 0 only, so any odd byte counts as on.
std::uint8_t bit(std::uint8_t on) { return on & 1; }

// One overload per command alternative; std::visit picks the matching one, so an alternative
// without an overload fails to compile. sent_filter is the filter last sent with SetMode, and it
// is reused when data mode is turned on.
struct CommandEncoder {
  std::uint8_t address;
  std::uint8_t sent_filter;

  using Frames = std::vector<CommandFrame>;

  // A single frame with no pause after it.
  static Frames one(std::vector<std::uint8_t> bytes) {
    Frames frames;
    frames.push_back({std::move(bytes), 0ms});
    return frames;
  }
  Frames simple(std::initializer_list<std::uint8_t> bytes) const { return one(civ_frame(address, bytes)); }
  Frames level(std::initializer_list<std::uint8_t> head, std::uint8_t value) const {
    const auto bcd = encode_level(value);
    return one(civ_frame(address, head, bcd));
  }

  Frames operator()(const RadioCommand::SetFrequency& c) const {
    const auto bcd = encode_bcd_frequency(c.hz);
    return one(civ_frame(address, {0x05}, bcd));
  }
  Frames operator()(const RadioCommand::SetMode& c) const { return simple({0x06, c.mode, c.filter}); }
  Frames operator()(const RadioCommand::SetDataMode& c) const {
    // Data on repeats the last filter sent; data off sends 00 00.
    return bit(c.on) ? simple({0x1A, 0x06, 0x01, sent_filter}) : simple({0x1A, 0x06, 0x00, 0x00});
  }
  Frames operator()(const RadioCommand::SetPtt& c) const { return simple({0x1C, 0x00, bit(c.on)}); }
  Frames operator()(const RadioCommand::SelectVfo& c) const {
    return simple({0x07, static_cast<std::uint8_t>(c.vfo == 0 ? 0x00 : 0x01)});
  }
  Frames operator()(const RadioCommand::SwapVfo&) const { return simple({0x07, 0xB0}); }
  Frames operator()(const RadioCommand::CopyVfo&) const { return simple({0x07, 0xA0}); }
  Frames operator()(const RadioCommand::SetSplit& c) const { return simple({0x0F, bit(c.on)}); }
  Frames operator()(const RadioCommand::SetAfGain& c) const { return level({0x14, 0x01}, c.level); }
  Frames operator()(const RadioCommand::SetRfGain& c) const { return level({0x14, 0x02}, c.level); }
  Frames operator()(const RadioCommand::SetSquelch& c) const { return level({0x14, 0x03}, c.level); }
  Frames operator()(const RadioCommand::SetMicGain& c) const { return level({0x14, 0x0B}, c.level); }
  Frames operator()(const RadioCommand::SetRfPower& c) const { return level({0x14, 0x0A}, c.level); }
  Frames operator()(const RadioCommand::SetCompLevel& c) const { return level({0x14, 0x0E}, c.level); }
  Frames operator()(const RadioCommand::SetMonitorLevel& c) const { return level({0x14, 0x15}, c.level); }
  Frames operator()(const RadioCommand::SetPreamp& c) const { return simple({0x16, 0x02, c.preamp}); }
  // The radio's attenuator byte is 20 for on: the payload moved up five bits.
  Frames operator()(const RadioCommand::SetAttenuator& c) const {
    return simple({0x11, static_cast<std::uint8_t>(c.on << 5)});
  }
  Frames operator()(const RadioCommand::SetAgc& c) const { return simple({0x16, 0x12, c.agc}); }
  Frames operator()(const RadioCommand::SetTuner& c) const { return simple({0x1C, 0x01, bit(c.on)}); }
  Frames operator()(const RadioCommand::SetNoiseBlanker& c) const { return simple({0x16, 0x22, bit(c.on)}); }
  Frames operator()(const RadioCommand::SetNoiseReduction& c) const { return simple({0x16, 0x40, bit(c.on)}); }
  Frames operator()(const RadioCommand::SetNoiseBlankerLevel& c) const { return level({0x14, 0x12}, c.level); }
  Frames operator()(const RadioCommand::SetNoiseReductionLevel& c) const { return level({0x14, 0x06}, c.level); }
  Frames operator()(const RadioCommand::SetScopeEnabled& c) const {
    Frames frames;
    // The pause follows only the first frame, so the second goes out scope_enable_pause later.
    frames.push_back({civ_frame(address, {0x27, 0x10, bit(c.on)}), scope_enable_pause});
    frames.push_back({civ_frame(address, {0x27, 0x11, bit(c.on)}), 0ms});
    return frames;
  }
  Frames operator()(const RadioCommand::SetScopeSpan& c) const {
    const auto half_span = encode_scope_half_span(c.span);
    Frames frames;
    // The 27 14 00 00 frame goes first; the half-span frame follows after scope_span_pause.
    frames.push_back({civ_frame(address, {0x27, 0x14, 0x00, 0x00}), scope_span_pause});
    frames.push_back({civ_frame(address, {0x27, 0x15, 0x00}, half_span), 0ms});
    return frames;
  }
  Frames operator()(const RadioCommand::SetPower& c) const {
    if (!bit(c.on)) return simple({0x18, 0x00});
    // A run of preamble bytes wakes a radio in standby before the power-on frame.
    std::vector<std::uint8_t> block(power_on_wakeup_bytes, civ_preamble);
    const auto on = civ_frame(address, {0x18, 0x01});
    block.insert(block.end(), on.begin(), on.end());
    // Everything goes in one write: 150 preamble bytes followed directly by the power-on frame.
    return one(std::move(block));
  }
  Frames operator()(const RadioCommand::SetUsbRxLevel& c) const { return level({0x1A, 0x05, 0x00, 0x60}, c.level); }
  Frames operator()(const RadioCommand::SetUsbTxLevel& c) const { return level({0x1A, 0x05, 0x00, 0x65}, c.level); }
  Frames operator()(const RadioCommand::Quit&) const { return {}; }
};

struct PollPeriods {
  ClockDuration meter;
  ClockDuration tx_state;
  ClockDuration cycle;
};
// Chosen while scope_streaming_ is set; all three periods are longer than the normal ones.
constexpr PollPeriods periods_normal{120ms, 200ms, 300ms};
constexpr PollPeriods periods_scope_streaming{250ms, 400ms, 800ms};

constexpr std::size_t settings_cycle_length = 22;

// The settings queried in turn while receiving: command, then any sub-command
// or fixed data bytes.
struct PollRequest {
  // The number of bytes used in `bytes`: the first is the command, the rest its data.
  std::size_t size;
  std::array<std::uint8_t, 4> bytes;
};
constexpr std::array<PollRequest, settings_cycle_length> settings_cycle = {{
    {1, {0x03}},                    // frequency
    {1, {0x04}},                    // mode and filter
    {1, {0x07}},                    // VFO
    {1, {0x0F}},                    // split
    {2, {0x14, 0x01}},              // AF gain
    {2, {0x14, 0x02}},              // RF gain
    {2, {0x14, 0x03}},              // squelch
    {2, {0x14, 0x0A}},              // RF power
    {2, {0x14, 0x0B}},              // microphone gain
    {2, {0x14, 0x0E}},              // compressor level
    {2, {0x14, 0x15}},              // monitor level
    {2, {0x16, 0x02}},              // preamp
    {1, {0x11}},                    // attenuator
    {2, {0x16, 0x12}},              // AGC
    {2, {0x1C, 0x01}},              // tuner
    {4, {0x1A, 0x05, 0x00, 0x60}},  // USB audio receive level
    {4, {0x1A, 0x05, 0x00, 0x65}},  // USB audio transmit level
    {2, {0x16, 0x22}},              // noise blanker
    {2, {0x16, 0x40}},              // noise reduction
    {2, {0x14, 0x12}},              // noise blanker level
    {2, {0x14, 0x06}},              // noise reduction level
    {2, {0x27, 0x15}},              // scope span
}};

// Power, SWR, ALC, compression.
constexpr std::array<std::uint8_t, 4> tx_meters = {0x11, 0x12, 0x13, 0x14};

// Holds all of the worker's state for one link. run() loops over pass() until a pass returns
// false, and release() must follow run() before end() is read.
class RadioWorker {
 public:
  explicit RadioWorker(WorkerStart start)
      : clock_(start.clock ? *start.clock : system_clock()),
        port_(std::move(start.port)),
        commands_(std::move(start.commands)),
        command_sender_(std::move(start.command_sender)),
        proxy_port_name_(std::move(start.proxy_port_name)),
        stop_flag_(std::move(start.stop_flag)),
        baud_rate_(start.baud_rate),
        address_(start.civ_address),
        unkey_when_heard_(start.radio_may_be_keyed) {
    outlet_.gui = std::move(start.events);
    outlet_.request_repaint = std::move(start.request_repaint);
    parser_.civ_address = address_;
    // The same upper limit the proxy uses for the same address.
    parser_.max_frequency = max_frequency_for_civ_address(address_);
    emit_ = [this](RadioEvent event) { emit_radio_event(outlet_, event); };

    // The poll frames are built once, since the address never changes, and the same bytes are
    // written on every poll.
    for (std::size_t i = 0; i < settings_cycle_length; ++i) {
      const auto& request = settings_cycle[i];
      // subspan(1, size-1) skips the command byte, so {2, {0x14, 0x01}} yields data {0x01}.
      cycle_frames_[i] = build_civ_frame(address_, request.bytes[0], std::nullopt,
                                         std::span(request.bytes).subspan(1, request.size - 1));
    }
    for (std::size_t i = 0; i < tx_meters.size(); ++i) tx_meter_frames_[i] = civ_frame(address_, {0x15, tx_meters[i]});
    rx_meter_frames_[0] = civ_frame(address_, {0x15, 0x01});
    rx_meter_frames_[1] = civ_frame(address_, {0x15, 0x02});  // S-meter
    tx_state_frame_ = civ_frame(address_, {0x1C, 0x00});
  }

  void run() {
    bind_worker_thread();
    raise_thread_priority();
    // The first pause precedes any read or write on the port.
    clock_.sleep_for(start_pause);

    read_chunk_.assign(read_chunk_size, 0);
    parser_.receive_buffer.clear();
    parser_.receive_buffer.reserve(2 * read_chunk_size);
    parser_.scope_accumulator.clear();
    parser_.scope_accumulator.reserve(512);
    const Instant start = clock_.now();
    // The run starts inside a power-on phase timed from now, assuming the parser starts with
    // power_on_phase set.
    power_on_start_ = start;
    parser_.last_valid_frame = start;
    last_meter_poll_ = last_tx_poll_ = last_cycle_poll_ = start;
    last_command_time_ = start - command_gap;  // the first pass may take a command at once

    start_proxy();

    // A stop flag already set means the loop never runs; release still follows in
    // radio_worker_main.
    if (stopped()) return;
    while (pass()) {
    }
  }

  // Closes the port and drops every channel end, so the GUI sees the event
  // channel close, then waits for the proxy thread. Commands still queued are
  // dropped; a transmitter this link (or the one before) may have keyed gets
  // transmit-off as the last frame, whatever was queued in front of the GUI's
  // own transmit-off.
  void release() {
    // Written before the port closes, so it is the last frame this link sends.
    if (may_be_keyed()) write(transmit_off_frame());
    port_.close();
    commands_.reset();
    command_sender_.reset();
    outlet_.gui.reset();
    outlet_.proxy.reset();
    outlet_.request_repaint = nullptr;
    emit_ = nullptr;
    read_chunk_ = {};
    parser_.receive_buffer = {};
    parser_.scope_accumulator = {};
    // The proxy thread ends only on its stop flag or a failed read, so this join waits for one of
    // them.
    if (proxy_thread_.joinable()) proxy_thread_.join();
  }

  WorkerEnd end() const { return WorkerEnd{may_be_keyed()}; }

 private:
  // Three sources: the last PTT command written, the parser's transmit state, and the debt left by
  // the link before this one.
  bool may_be_keyed() const { return keyed_ || parser_.tx_active || unkey_when_heard_; }
  std::vector<std::uint8_t> transmit_off_frame() const { return civ_frame(address_, {0x1C, 0x00, 0x00}); }

  // With no stop flag, the worker ends only on Quit, the watchdog or a read error.
  bool stopped() const { return stop_flag_ && stop_flag_->load(); }

  void start_proxy() {
    // Without a proxy, the sender meant for it is dropped here rather than kept for the worker's
    // whole life.
    if (!proxy_port_name_) {
      command_sender_.reset();
      return;
    }
    auto port = SerialPort::open(*proxy_port_name_, baud_rate_, proxy_timeout_ms);
    if (!port) {
      fmt::print(stderr, "Erreur d'ouverture du port proxy virtuel: {}\n", port.error());
      command_sender_.reset();
      return;
    }
    auto [proxy_events, proxy_receiver] = make_channel<RadioEvent>();
    outlet_.proxy = std::move(proxy_events);
    // outlet_.proxy is set before the thread starts, so no event emitted afterwards misses the
    // proxy.
    proxy_thread_ = std::thread(proxy_civ_emulator, ProxyStart{std::move(*port), std::move(command_sender_),
                                                               std::move(proxy_receiver), stop_flag_, address_});
  }

  // One pass; false when the worker ends.
  bool pass() {
    const Instant now = clock_.now();

    // At most one command per pass, and none until command_gap has passed since the last one
    // ended.
    if (now - last_command_time_ >= command_gap) {
      if (auto command = commands_.try_recv()) {
        // Quit ends the loop before any frame is written; release() may still send transmit-off.
        if (command->get_if<RadioCommand::Quit>()) return false;
        carry_out(*command);
        // The time is taken after carry_out, so the gap counts from the end of any pauses it
        // slept.
        last_command_time_ = clock_.now();
      }
    }

    // When the phase ends, the watchdog restarts from now, so the radio gets a full watchdog_limit
    // to answer.
    if (parser_.power_on_phase && now - power_on_start_ >= power_on_length) {
      parser_.power_on_phase = false;
      parser_.last_valid_frame = clock_.now();
    }

    if (!parser_.power_on_phase && now - parser_.last_valid_frame >= watchdog_limit) {
      emit_radio_event(outlet_, RadioEvent::LinkError{link_lost_text});
      return false;
    }

    // No polling while powering up, so nothing is written to a port that may be gone.
    if (!parser_.power_on_phase) poll(now);

    ClockDuration pause = pause_idle;
    auto read = port_.read(read_chunk_);
    if (read) {
      if (*read > 0) {
        parser_.receive_buffer.insert(parser_.receive_buffer.end(), read_chunk_.begin(),
                                      read_chunk_.begin() + static_cast<std::ptrdiff_t>(*read));
        // After data the next pass comes sooner, on the assumption that more bytes are on the way.
        pause = pause_after_data;
      }
    } else if (!parser_.power_on_phase) {
      emit_radio_event(outlet_, RadioEvent::LinkError{fmt::format("Liaison série perdue : {}", read.error())});
      return false;
    }
    // A read error during the power-on phase is expected: the radio's USB port
    // may vanish and come back while it powers up.

    if (parser_.receive_buffer.size() >= 2) parse_replies(parser_, clock_.now(), emit_);
    // The link before may have ended keyed on a dead line: the radio's first
    // frame heard is answered with transmit-off before anything else goes out.
    if (unkey_when_heard_ && parser_.radio_heard) {
      // Cleared before writing, so the transmit-off owed is sent only once.
      unkey_when_heard_ = false;
      write(transmit_off_frame());
      // Both flags are cleared, so may_be_keyed() sees nothing owed unless a later command keys
      // the radio again.
      parser_.tx_active = keyed_ = false;
    }

    clock_.sleep_for(pause);
    return !stopped();
  }

  void write(std::span<const std::uint8_t> bytes) {
    // A failed write is dropped; a dead link shows in the watchdog.
    static_cast<void>(port_.write_all(bytes));
  }

  void carry_out(const RadioCommand& command) {
    const auto* power = command.get_if<RadioCommand::SetPower>();
    // Only SetPower with bit 0 set starts a power-on phase; power-off takes the normal path.
    const bool power_on = power && bit(power->on);
    if (power_on) {
      // The phase clock and the watchdog restart before the pause and before the frames are
      // written.
      power_on_start_ = clock_.now();
      parser_.last_valid_frame = power_on_start_;
      clock_.sleep_for(power_on_pause);
    }

    for (const auto& frame : civ_command_frames(command, address_, sent_filter_)) {
      write(frame.bytes);
      // Each frame's own pause runs before the next frame is written.
      if (frame.pause_after > 0ms) clock_.sleep_for(frame.pause_after);
    }

    // Recorded after writing, so the next SetDataMode on repeats this filter.
    if (const auto* c = command.get_if<RadioCommand::SetMode>()) sent_filter_ = c->filter;
    if (const auto* c = command.get_if<RadioCommand::SetDataMode>()) parser_.sent_data_mode = bit(c->on);
    // The parser's transmit state follows the command at once, before the radio confirms it; that
    // also pauses the settings cycle.
    if (const auto* c = command.get_if<RadioCommand::SetPtt>()) parser_.tx_active = keyed_ = bit(c->on);
    if (const auto* c = command.get_if<RadioCommand::SetScopeEnabled>()) scope_streaming_ = bit(c->on);
    if (power) {
      // Port output is flushed after any power command, and a failed flush is ignored.
      static_cast<void>(port_.flush());
      // The phase flag is set only after the frames are written, so this pass's power command is
      // not blocked by it.
      if (power_on) parser_.power_on_phase = true;
    }
  }

  void poll(Instant now) {
    // Each timer keeps its own last time, and all of them use the period set chosen by whether the
    // scope streams.
    const PollPeriods& periods = scope_streaming_ ? periods_scope_streaming : periods_normal;

    if (now - last_meter_poll_ >= periods.meter) {
      // While transmitting, the four transmit meters are polled in turn. Otherwise the poll
      // alternates between receive meters 01 and 02, so each one is read every second meter
      // period.
      if (parser_.tx_active) {
        write(tx_meter_frames_[tx_meter_index_]);
        tx_meter_index_ = (tx_meter_index_ + 1) % tx_meter_frames_.size();
      } else {
        write(rx_meter_frames_[rx_meter_toggle_ ? 1 : 0]);
        rx_meter_toggle_ = !rx_meter_toggle_;
      }
      last_meter_poll_ = now;
    }

    if (now - last_tx_poll_ >= periods.tx_state) {
      write(tx_state_frame_);
      last_tx_poll_ = now;
    }

    // While transmitting the settings wait; the cycle resumes where it stopped.
    if (!parser_.tx_active && now - last_cycle_poll_ >= periods.cycle) {
      // cycle_index_ is not reset, so after a transmit the cycle resumes with the next setting.
      write(cycle_frames_[cycle_index_]);
      cycle_index_ = (cycle_index_ + 1) % settings_cycle_length;
      last_cycle_poll_ = now;
    }
  }

  // A reference to either the injected clock or the system clock; the injected one must outlive
  // the worker.
  Clock& clock_;
  SerialPort port_;
  Receiver<RadioCommand> commands_;
  Sender<RadioCommand> command_sender_;  // for the proxy thread only
  std::optional<std::string> proxy_port_name_;
  StopFlag stop_flag_;
  std::uint32_t baud_rate_;
  std::uint8_t address_;

  EventOutlet outlet_;
  std::function<void(RadioEvent)> emit_;
  ParserState parser_;
  std::thread proxy_thread_;

  std::uint8_t sent_filter_ = 1;
  bool scope_streaming_ = false;
  bool keyed_ = false;  // the last transmit command written was on
  bool unkey_when_heard_;  // transmit-off owed for the link before this one
  Instant power_on_start_{};
  Instant last_command_time_{};
  Instant last_meter_poll_{};
  Instant last_tx_poll_{};
  Instant last_cycle_poll_{};
  std::size_t tx_meter_index_ = 0;
  bool rx_meter_toggle_ = false;
  std::size_t cycle_index_ = 0;
  // Sized in run() and emptied in release(); each read fills at most read_chunk_size bytes.
  std::vector<std::uint8_t> read_chunk_;

  std::array<std::vector<std::uint8_t>, settings_cycle_length> cycle_frames_;
  std::array<std::vector<std::uint8_t>, tx_meters.size()> tx_meter_frames_;
  std::array<std::vector<std::uint8_t>, 2> rx_meter_frames_;
  std::vector<std::uint8_t> tx_state_frame_;
};

}  // namespace

std::vector<CommandFrame> civ_command_frames(const RadioCommand& command, std::uint8_t civ_address,
                                             std::uint8_t sent_filter) {
  // A fresh encoder per call, so the filter passed in is the one used for this command only.
  return std::visit(CommandEncoder{civ_address, sent_filter}, command.value);
}

// run, release, then end: end() reads the keyed state left after release, and that state is
// reported back to the caller.
WorkerEnd radio_worker_main(WorkerStart start) {
  RadioWorker worker(std::move(start));
  worker.run();
  worker.release();
  return worker.end();
}
