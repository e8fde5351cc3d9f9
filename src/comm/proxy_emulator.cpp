/*
 * Runs the proxy thread that plays the radio for a second program. Bytes read from the virtual
 * port are cut into CI-V frames and answered from the last frequency and mode the worker reported;
 * set-frequency and PTT requests are passed on as RadioCommands. ProxyEmulator holds all of the
 * state and works through callbacks, so proxy_civ_emulator only moves data between the port, the
 * two channels and the emulator. Each pass drains pending events before reading, so answers use
 * the newest report.
 */
#include "comm/proxy_emulator.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

#include "comm/civ.hpp"
#include "comm/reply_parser.hpp"
#include "comm/thread_setup.hpp"

namespace {

// Sleep between passes. Together with the port's read time-out, it sets how often events and the
// stop flag are checked.
constexpr auto pass_pause = std::chrono::milliseconds(10);
constexpr std::size_t read_chunk = 1024;

// FE FE E0 <radio> command data... FD: a frame as the radio would send it.
std::vector<std::uint8_t> radio_frame(std::uint8_t address, std::uint8_t command, std::span<const std::uint8_t> data) {
  // Six fixed bytes plus the data: two preambles, controller, radio address, command, and the end
  // byte. The controller and the radio swap places compared with build_civ_frame, and there is no
  // sub-command slot.
  std::vector<std::uint8_t> f(6 + data.size());
  f[0] = civ_preamble;
  f[1] = civ_preamble;
  f[2] = civ_controller;
  f[3] = address;
  f[4] = command;
  std::copy(data.begin(), data.end(), f.begin() + 5);
  f.back() = civ_end;
  return f;
}

}  // namespace

ProxyEmulator::ProxyEmulator(std::uint8_t civ_address)
    : civ_address_(civ_address), max_frequency_(max_frequency_for_civ_address(civ_address)) {}

void ProxyEmulator::on_event(const RadioEvent& event) {
  if (const auto* f = event.get_if<RadioEvent::Frequency>()) {
    frequency_ = f->hz;
  } else if (const auto* m = event.get_if<RadioEvent::Mode>()) {
    mode_ = m->mode;
    filter_ = m->filter;
    data_mode_ = m->data;
  }
}

void ProxyEmulator::on_bytes(std::span<const std::uint8_t> bytes, const std::function<void(RadioCommand)>& forward,
                             const std::function<void(std::span<const std::uint8_t>)>& reply) {
  receive_buffer_.insert(receive_buffer_.end(), bytes.begin(), bytes.end());
  // Keeps only the newest proxy_buffer_limit bytes, so a stream that never completes a frame
  // cannot grow the buffer without bound.
  if (receive_buffer_.size() > proxy_buffer_limit) {
    receive_buffer_.erase(receive_buffer_.begin(),
                          receive_buffer_.end() - static_cast<std::ptrdiff_t>(proxy_buffer_limit));
  }
  // Fewer than two bytes cannot hold the two preambles, so the scan is skipped.
  if (receive_buffer_.size() < 2) return;
  while (auto cut = next_civ_frame(receive_buffer_)) {
    // Answered before it is consumed: the reply is built from the bytes in place.
    answer(std::span<const std::uint8_t>(receive_buffer_.data() + cut->start, cut->end - cut->start + 1), forward,
           reply);
    consume_civ_frame(receive_buffer_, *cut);
  }
}

void ProxyEmulator::answer(std::span<const std::uint8_t> f, const std::function<void(RadioCommand)>& forward,
                           const std::function<void(std::span<const std::uint8_t>)>& reply) {
  const std::size_t len = f.size();
  // The shortest frame answered is FE FE addr E0 cmd FD, six bytes. Frames for another address, or
  // not from the controller, get no reply at all.
  if (len <= 5 || f[2] != civ_address_ || f[3] != civ_controller) return;
  switch (f[4]) {
    case 0x03: {
      const auto bcd = encode_bcd_frequency(frequency_);
      reply(radio_frame(civ_address_, 0x03, bcd));
      return;
    }
    case 0x04: {
      // The third byte is sent only in data mode, so a client reads two bytes for plain modes and
      // three with data on.
      const std::array<std::uint8_t, 3> data = {mode_, filter_, 0x01};
      reply(radio_frame(civ_address_, 0x04, std::span(data.data(), data_mode_ ? 3 : 2)));
      return;
    }
    case 0x05:
      // Needs the 5 header bytes, five BCD bytes and the end byte: 11 in all. A frequency outside
      // min..max is not forwarded but is still acknowledged below.
      if (len >= 11) {
        const std::uint64_t hz = decode_bcd_frequency(f.subspan<5, 5>());
        if (hz >= min_frequency_hz && hz <= max_frequency_) forward(RadioCommand::SetFrequency{hz});
      }
      break;
    case 0x1C:
      // Sub-command 00 is transmit; any data byte other than 01 counts as off.
      if (len >= 8 && f[5] == 0x00) {
        keyed_ = f[6] == 0x01;
        forward(RadioCommand::SetPtt{static_cast<std::uint8_t>(keyed_ ? 1 : 0)});
      }
      break;
    default:
      break;
  }
  // Every case that breaks out of the switch, unknown commands included, gets the FB
  // acknowledgement.
  reply(radio_frame(civ_address_, civ_ok, {}));
}

bool ProxyEmulator::release_transmit(const std::function<void(RadioCommand)>& forward) {
  // Returns false when nothing is owed, so callers print a line only when a transmit-off was
  // actually forwarded.
  if (!keyed_) return false;
  keyed_ = false;
  forward(RadioCommand::SetPtt{0});
  return true;
}

void proxy_civ_emulator(ProxyStart start) {
  raise_thread_priority();
  // Checked before building anything, so a proxy stopped before it started does nothing.
  if (start.stop_flag->load()) return;

  ProxyEmulator emulator(start.civ_address);
  std::array<std::uint8_t, read_chunk> chunk{};
  // The try_send result is ignored, so a command that cannot be queued is dropped.
  const auto forward = [&](RadioCommand c) { (void)start.commands.try_send(std::move(c)); };
  const auto reply = [&](std::span<const std::uint8_t> frame) { (void)start.port.write_all(frame); };
  // A transmitter keyed by a program that is gone has nobody left to unkey it.
  const auto release = [&](const char* line) {
    if (!emulator.release_transmit(forward)) return;
    fmt::print(stderr, "{}\n", line);
    std::fflush(stderr);
  };

  bool peer_was_gone = false;
  for (;;) {
    while (auto event = start.events.try_recv()) emulator.on_event(*event);

    // Once per departure: a null-modem pair keeps reporting it until the next
    // program comes.
    const bool peer_gone = start.port.peer_gone();
    // Reacts only on the change from present to gone, so each departure unkeys once.
    if (peer_gone && !peer_was_gone) release(proxy_client_gone_text);
    peer_was_gone = peer_gone;

    auto n = start.port.read(chunk);
    if (!n) break;  // anything but a time-out ends the proxy
    if (*n > 0) emulator.on_bytes(std::span(chunk.data(), *n), forward, reply);

    std::this_thread::sleep_for(pass_pause);
    if (start.stop_flag->load()) break;
  }
  // At exit, the line printed tells whether the client left or the proxy stopped while the
  // client's transmit was on.
  release(start.port.peer_gone() ? proxy_client_gone_text : proxy_stopped_keyed_text);
}
