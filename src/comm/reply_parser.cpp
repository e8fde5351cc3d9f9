/*
 * Cuts receive_buffer into FE FE … FD frames and turns the ones it accepts into RadioEvents passed
 * to emit. A frame is accepted when its byte 2 is the controller or broadcast address and its byte
 * 3 is state.civ_address. find_frame locates one frame, next_frame_at moves a cursor past it and
 * drops a stalled prefix, and parse_replies walks the buffer with that cursor, erasing everything
 * consumed in one step. Scope waveform pieces build up in state.scope_accumulator across calls
 * until a whole line is emitted.
 */
#include "comm/reply_parser.hpp"

#include <algorithm>

#include "comm/civ.hpp"

namespace {

// A buffer this long with no end byte is taken to hold a broken frame.
constexpr std::size_t stalled_frame_limit = 1024;
// Once the accumulator holds at least this many bytes, all of it goes out as one ScopeLine, so a
// line can run longer than this if the last piece overshoots.
constexpr std::size_t scope_line_length = 475;
constexpr std::size_t scope_accumulator_reserve = 512;

enum class Cut { Frame, Incomplete, NoPreamble };

// Looks for the next frame in buffer[from, size). On Incomplete, `start` is
// the index of its first FE.
Cut find_frame(const std::vector<std::uint8_t>& buffer, std::size_t from, FrameCut& cut) {
  const std::size_t n = buffer.size();
  std::size_t p = from;
  for (;; ++p) {
    // Fewer than two bytes left means no preamble can start here, so a lone trailing FE is
    // reported as NoPreamble and stays in the buffer.
    if (p + 1 >= n) return Cut::NoPreamble;
    if (buffer[p] == civ_preamble && buffer[p + 1] == civ_preamble) break;
  }
  cut.start = p;
  const auto* first = buffer.data() + p + 2;
  // The search for FD starts after both FE bytes, so a bare FE FE FD gives end = start + 2.
  const auto* fd = std::find(first, buffer.data() + n, civ_end);
  if (fd == buffer.data() + n) return Cut::Incomplete;
  cut.end = static_cast<std::size_t>(fd - buffer.data());
  return Cut::Frame;
}

// Next frame from `from` on; `from` moves past what the frame consumes. A
// stalled incomplete frame is cut here: everything through its first FE goes.
std::optional<FrameCut> next_frame_at(std::vector<std::uint8_t>& buffer, std::size_t& from) {
  FrameCut cut{};
  switch (find_frame(buffer, from, cut)) {
    case Cut::Frame:
      from = cut.end + 1;
      return cut;
    case Cut::Incomplete:
      // The stall test counts from the cursor, not from the FE. Past the limit, everything from
      // index 0 through the first FE is erased and the cursor resets, so already consumed frames
      // go in the same erase.
      if (buffer.size() - from > stalled_frame_limit) {
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(cut.start + 1));
        from = 0;
      }
      return std::nullopt;
    case Cut::NoPreamble:
      return std::nullopt;
  }
  return std::nullopt;
}

// An 8-byte frame has a single data byte at index 6, read as one BCD byte. Longer frames pass
// bytes 6 through len-2, leaving out FD; for example, len 9 gives the two bytes at 6 and 7.
std::uint8_t level_value(std::span<const std::uint8_t> f) {
  const std::size_t len = f.size();
  if (len == 8) return static_cast<std::uint8_t>(bcd_value(f[6]));
  return parse_bcd_level(f.subspan(6, len - 7));
}

void interpret_scope(ParserState& state, std::span<const std::uint8_t> f,
                     const std::function<void(RadioEvent)>& emit) {
  const std::size_t len = f.size();
  const std::uint8_t sub = f[5];
  // Sub-command 0x15 needs 13 bytes so that bytes 8 to 10 exist before they are decoded as a
  // half-span.
  if (sub == 0x15) {
    if (len < 13) return;
    if (auto span = scope_span_from_half_span_bytes(f[8], f[9], f[10])) emit(RadioEvent::ScopeSpan{*span});
    return;
  }
  if (sub != 0x00) return;
  const std::uint8_t sequence = f[7];
  // Sequence 0x01 starts a new line: earlier pieces are discarded, and a long enough header may
  // carry a span at bytes 16 to 18.
  if (sequence == 0x01) {
    state.scope_accumulator.clear();
    if (len >= 22 && (f[9] == 0x00 || f[9] == 0x02)) {
      if (auto span = scope_span_from_half_span_bytes(f[16], f[17], f[18])) emit(RadioEvent::ScopeSpan{*span});
    }
    return;
  }
  if (sequence < 0x02 || sequence > 0x11) return;
  // Pieces 0x02 to 0x11 add their bytes from index 9 up to, but not including, FD.
  if (len >= 10) state.scope_accumulator.insert(state.scope_accumulator.end(), f.begin() + 9, f.end() - 1);
  if (state.scope_accumulator.size() >= scope_line_length) {
    RadioEvent::ScopeLine line{std::move(state.scope_accumulator)};
    // A moved-from vector is left in an unspecified state, so it is reassigned and its capacity
    // reserved again before the next append.
    state.scope_accumulator = {};
    state.scope_accumulator.reserve(scope_accumulator_reserve);
    emit(std::move(line));
  }
}

// One accepted frame, FE FE through FD.
void interpret(ParserState& state, std::span<const std::uint8_t> f, const std::function<void(RadioEvent)>& emit) {
  const std::size_t len = f.size();
  switch (f[4]) {
    case 0x03:
    case 0x00: {
      if (len < 11) return;
      const std::uint64_t hz = decode_bcd_frequency(f.subspan<5, 5>());
      // Five BCD bytes at indices 5 to 9 are decoded, and values outside min_frequency_hz to
      // max_frequency are dropped silently.
      if (hz >= min_frequency_hz && hz <= state.max_frequency) emit(RadioEvent::Frequency{hz});
      return;
    }
    case 0x04:
    case 0x01: {
      if (len < 8) return;
      const std::uint8_t mode = f[5];
      if (mode > 0x05 || mode == 0x04) return;
      // An 8-byte frame carries only a filter byte, so the data flag comes from sent_data_mode.
      // Longer frames carry the data flag at byte 6 and the filter at byte 7.
      if (len == 8) {
        emit(RadioEvent::Mode{mode, f[6], state.sent_data_mode});
      } else {
        emit(RadioEvent::Mode{mode, f[7], f[6] == 0x01});
      }
      return;
    }
    case 0x07:
      if (len < 7 || f[5] > 0x01) return;
      emit(RadioEvent::ActiveVfo{f[5] == 0x01});
      return;
    case 0x0F:
      if (len < 7) return;
      emit(RadioEvent::Split{f[5] == 0x01});
      return;
    case 0x11:
      if (len < 7) return;
      emit(RadioEvent::Attenuator{f[5] == 0x20});
      return;
    case 0x14: {
      if (len < 8) return;
      const std::uint8_t v = level_value(f);
      switch (f[5]) {
        case 0x01: emit(RadioEvent::AfGain{v}); break;
        case 0x02: emit(RadioEvent::RfGain{v}); break;
        case 0x03: emit(RadioEvent::Squelch{v}); break;
        case 0x06: emit(RadioEvent::NoiseReductionLevel{v}); break;
        case 0x0A: emit(RadioEvent::RfPower{v}); break;
        case 0x0B: emit(RadioEvent::MicGain{v}); break;
        case 0x0E: emit(RadioEvent::CompLevel{v}); break;
        case 0x12: emit(RadioEvent::NoiseBlankerLevel{v}); break;
        case 0x15: emit(RadioEvent::MonitorLevel{v}); break;
        default: break;
      }
      return;
    }
    case 0x15:
      if (len < 8) return;
      emit(RadioEvent::Meter{f[5], level_value(f)});
      return;
    case 0x16:
      // Byte 6 must be a data byte, not the end byte.
      if (len < 8) return;
      switch (f[5]) {
        case 0x02: emit(RadioEvent::Preamp{f[6]}); break;
        case 0x12: emit(RadioEvent::Agc{f[6]}); break;
        case 0x22: emit(RadioEvent::NoiseBlanker{f[6] == 0x01}); break;
        case 0x40: emit(RadioEvent::NoiseReduction{f[6] == 0x01}); break;
        default: break;
      }
      return;
    case 0x1A:
      if (len < 11 || f[5] != 0x05 || f[6] != 0x00) return;
      if (f[7] == 0x60) {
        emit(RadioEvent::UsbRxLevel{parse_bcd_level(f.subspan(8, len - 9))});
      } else if (f[7] == 0x65) {
        emit(RadioEvent::UsbTxLevel{parse_bcd_level(f.subspan(8, len - 9))});
      }
      return;
    case 0x1C:
      if (len < 8) return;
      if (f[5] == 0x00) {
        // tx_active is kept in the state as well as emitted, so the worker can see the last
        // reported transmit state.
        state.tx_active = f[6] == 0x01;
        emit(RadioEvent::Transmitting{state.tx_active});
      } else if (f[5] == 0x01) {
        emit(RadioEvent::Tuner{f[6] == 0x01});
      }
      return;
    case 0x27:
      // Nine bytes guarantee that bytes 5 and 7, which interpret_scope reads first, exist; deeper
      // reads check longer lengths there.
      if (len < 9) return;
      interpret_scope(state, f, emit);
      return;
    default:
      return;
  }
}

}  // namespace

// The cursor always starts at 0 and is thrown away. The caller drops the frame and any junk before
// it with consume_civ_frame, which erases through FD.
std::optional<FrameCut> next_civ_frame(std::vector<std::uint8_t>& buffer) {
  std::size_t from = 0;
  return next_frame_at(buffer, from);
}

void consume_civ_frame(std::vector<std::uint8_t>& buffer, const FrameCut& cut) {
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(cut.end + 1));
}

void parse_replies(ParserState& state, Instant now, const std::function<void(RadioEvent)>& emit) {
  auto& buffer = state.receive_buffer;
  // Frames are read in place; what they consumed is erased once at the end.
  std::size_t from = 0;
  while (auto cut = next_frame_at(buffer, from)) {
    const std::span<const std::uint8_t> f(buffer.data() + cut->start, cut->end - cut->start + 1);
    const bool accepted = f.size() > 5 && (f[2] == civ_controller || f[2] == civ_broadcast) &&
                          f[3] == state.civ_address;
    // A rejected frame has already moved the cursor, so it is erased along with the accepted ones.
    if (!accepted) continue;
    // Any accepted frame counts as hearing the radio, even one whose command interpret ignores.
    state.last_valid_frame = now;
    state.radio_heard = true;
    state.power_on_phase = false;
    interpret(state, f, emit);
  }
  if (from > 0) buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(from));
  // Keeping the newest bytes may cut a frame in half at the front; the next pass resyncs at the
  // next FE FE pair.
  if (buffer.size() > receive_buffer_limit)
    buffer.erase(buffer.begin(), buffer.end() - static_cast<std::ptrdiff_t>(receive_buffer_limit));
}

void emit_radio_event(EventOutlet& outlet, const RadioEvent& event) {
  // A repaint is requested only when the GUI accepted the event; a send the proxy refuses is
  // ignored.
  if (outlet.gui.try_send(event) && outlet.request_repaint) outlet.request_repaint();
  if (outlet.proxy) (void)outlet.proxy->try_send(event);
}
