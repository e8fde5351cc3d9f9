#pragma once
// Cuts the radio's byte stream into CI-V frames, keeps those from the radio to
// us, turns each into at most one RadioEvent and reassembles scope waveforms.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "comm/radio_event.hpp"
#include "platform/channel.hpp"
#include "platform/clock.hpp"

// The worker state the parser reads and writes; the worker owns it.
struct ParserState {
  std::uint8_t civ_address = 0x94;
  std::uint64_t max_frequency = 74'800'000;  // top of the accepted frequency reports, by model
  std::vector<std::uint8_t> receive_buffer;
  std::vector<std::uint8_t> scope_accumulator;
  Instant last_valid_frame{};
  bool radio_heard = false;  // a frame of the radio's was accepted on this link
  bool power_on_phase = false;
  bool tx_active = false;
  bool sent_data_mode = false;
};

// Framing shared with the proxy: the next complete frame at the front of the
// buffer (FE FE ... FD), or nothing. `consume` then drops it and what came
// before it. A buffer over 1024 bytes with no end byte loses its bytes through
// its first FE.
struct FrameCut {
  std::size_t start;  // index of the first FE
  std::size_t end;    // index of the FD
};
std::optional<FrameCut> next_civ_frame(std::vector<std::uint8_t>& buffer);
void consume_civ_frame(std::vector<std::uint8_t>& buffer, const FrameCut& cut);

// What receive_buffer keeps after a pass at most, the newest bytes: a line
// that sends bytes with no FE FE pair, or a long run of FE, would otherwise
// grow it without end. Whole frames are far shorter.
inline constexpr std::size_t receive_buffer_limit = 4096;

// Consumes every whole frame at the front of receive_buffer, calling emit for
// each event in frame order; then trims it to receive_buffer_limit.
void parse_replies(ParserState& state, Instant now, const std::function<void(RadioEvent)>& emit);

// Where the worker's events go: the GUI (then a repaint) and, while a proxy
// runs, the proxy. Failed sends are dropped.
struct EventOutlet {
  Sender<RadioEvent> gui;
  std::optional<Sender<RadioEvent>> proxy;
  std::function<void()> request_repaint;
};
void emit_radio_event(EventOutlet& outlet, const RadioEvent& event);
