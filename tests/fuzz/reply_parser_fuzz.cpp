// The reply parser fed the radio's byte stream in arbitrary chunks, against a
// plain reading of the framing rules: the same frames in the same order give
// the same events, the buffers stay bounded, and every event is one that a
// well-formed frame from the radio can carry.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "comm/civ.hpp"
#include "comm/reply_parser.hpp"
#include "fuzz/civ_reference.hpp"
#include "fuzz/fuzz_check.hpp"

namespace {

// An event must be one that a well-formed frame can carry. The span must be twice the half span of
// one of eight sweep widths. Parsing alone must never give a link error.
void check_event(const RadioEvent& event, const ParserState& state) {
  if (const auto* f = event.get_if<RadioEvent::Frequency>())
    FUZZ_CHECK(f->hz >= min_frequency_hz && f->hz <= state.max_frequency, "frequency outside the model's range");
  if (const auto* m = event.get_if<RadioEvent::Mode>())
    FUZZ_CHECK(m->mode <= 0x05 && m->mode != 0x04, "mode outside the table");
  if (const auto* line = event.get_if<RadioEvent::ScopeLine>())
    FUZZ_CHECK(line->levels.size() >= 475, "scope line shorter than a sweep");
  if (const auto* span = event.get_if<RadioEvent::ScopeSpan>()) {
    bool known = false;
    for (std::uint32_t s : {5'000u, 10'000u, 20'000u, 50'000u, 100'000u, 200'000u, 500'000u, 1'000'000u})
      known = known || scope_half_span_for(s) * 2 == span->span;
    FUZZ_CHECK(known, "span outside the table");
  }
  FUZZ_CHECK(event.get_if<RadioEvent::LinkError>() == nullptr, "the parser reported a link error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // The upper end is radio_model_count itself, one past the last model. That case takes an
  // arbitrary byte as the address, so addresses outside the table are tried too.
  const std::uint8_t model = input.ConsumeIntegralInRange<std::uint8_t>(0, radio_model_count);
  const std::uint8_t address = model < radio_model_count ? civ_address_table[model] : input.ConsumeIntegral<std::uint8_t>();
  const bool sent_data_mode = input.ConsumeBool();

  ParserState state;
  state.civ_address = address;
  state.max_frequency = max_frequency_for_civ_address(address);
  state.sent_data_mode = sent_data_mode;
  // The copy is made before any byte is fed, so both states start with the same address, limit and
  // data-mode flag.
  ParserState one_by_one = state;  // fed the reference's frames one at a time
  std::vector<std::uint8_t> reference_buffer;

  std::vector<std::string> events;
  std::vector<std::string> expected;
  std::size_t end_bytes = 0;
  // Both parsers are given the same fixed instant, so time-dependent fields match.
  const Instant now = Instant(std::chrono::hours(1));

  while (input.remaining_bytes() > 0) {
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(1, 1100);
    const std::vector<std::uint8_t> chunk = input.ConsumeBytes<std::uint8_t>(length);
    for (auto b : chunk) end_bytes += b == civ_end;

    state.receive_buffer.insert(state.receive_buffer.end(), chunk.begin(), chunk.end());
    reference_buffer.insert(reference_buffer.end(), chunk.begin(), chunk.end());
    // Bytes are kept in both buffers while skipped, and are parsed together with the next chunk.
    if (state.receive_buffer.size() < 2) continue;  // the worker parses from two bytes on

    parse_replies(state, now, [&](RadioEvent e) {
      check_event(e, state);
      events.push_back(event_text(e));
    });

    // Each reference frame is put alone in a buffer of its own. The parser must use it up
    // completely, and its events make the expected list.
    for (const Frame& frame : reference_frames(reference_buffer)) {
      one_by_one.receive_buffer = frame;
      parse_replies(one_by_one, now, [&](RadioEvent e) { expected.push_back(event_text(e)); });
      FUZZ_CHECK(one_by_one.receive_buffer.empty(), "a whole frame left bytes behind");
    }
    // The limit is applied after the frames are cut, and the newest bytes are kept. With a limit
    // L, a buffer of L+10 bytes loses its oldest 10.
    if (reference_buffer.size() > receive_buffer_limit)
      reference_buffer.erase(reference_buffer.begin(),
                             reference_buffer.end() - static_cast<std::ptrdiff_t>(receive_buffer_limit));

    FUZZ_CHECK(state.receive_buffer == reference_buffer, "the buffer differs from the framing rules");
    FUZZ_CHECK(state.receive_buffer.size() <= receive_buffer_limit, "receive buffer beyond its limit");
    FUZZ_CHECK(state.scope_accumulator.size() < 475, "a full scope line was kept back");
    FUZZ_CHECK(events == expected, "events differ from those of the frames one by one");
    // The transmit state lasts from frame to frame, so it must match as well as the events.
    FUZZ_CHECK(state.tx_active == one_by_one.tx_active, "transmit state differs");
  }
  // Every frame ends in one end byte. The bound therefore holds while each frame gives at most one
  // event.
  FUZZ_CHECK(events.size() <= end_bytes, "more events than frames");
  return 0;
}
