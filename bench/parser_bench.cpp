// The reply parser over a recorded-style stream of the radio's frames, fed in
// reads of up to 1024 bytes as the worker does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "comm/civ.hpp"
#include "comm/reply_parser.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each frame is two 0xFE bytes, the two address bytes, the body, and a closing 0xFD.
void frame(Bytes& out, std::uint8_t to, std::uint8_t from, std::initializer_list<std::uint8_t> body) {
  out.insert(out.end(), {0xFE, 0xFE, to, from});
  out.insert(out.end(), body);
  out.push_back(0xFD);
}
void reply(Bytes& out, std::initializer_list<std::uint8_t> body) { frame(out, 0xE0, 0x94, body); }
// An echo has the reply's two address bytes swapped.
void echo(Bytes& out, std::initializer_list<std::uint8_t> body) { frame(out, 0x94, 0xE0, body); }

// One IC-7300 waveform: header piece 01, then 9 pieces of 50 levels and one of 25.
void waveform(Bytes& out, std::uint8_t base) {
  reply(out, {0x27, 0x00, 0x00, 0x01, 0x11, 0x00, 0x00, 0x00, 0x10, 0x14, 0x00, 0x00, 0x50, 0x02, 0x00, 0x00, 0x00});
  const std::uint8_t seqs[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10, 0x11};
  for (std::uint8_t s : seqs) {
    // Written by hand rather than through reply because the body length varies: the last piece
    // (0x11) carries 25 levels, the others 50.
    out.insert(out.end(), {0xFE, 0xFE, 0xE0, 0x94, 0x27, 0x00, 0x00, s, 0x11});
    // The modulo keeps every level in 0..159, so no level byte equals 0xFD or 0xFE.
    for (int i = 0; i < (s == 0x11 ? 25 : 50); ++i) out.push_back(static_cast<std::uint8_t>((base + i) % 0xA0));
    out.push_back(0xFD);
  }
}

// About a second of a streaming radio: meters, transmit state, a settings
// item, the echoes of our polls, a stray byte, and scope waveforms.
struct Stream {
  Bytes bytes;
  // This counts whole frames only; the stray byte is not included.
  std::size_t frames = 0;
};

Stream mixed_stream(bool with_scope) {
  Stream s;
  // Each round writes 8 × 2 + 5 × 2 + 5 = 31 frames, plus 25 × 11 = 275 with the scope. Ten rounds
  // give 310 frames without the scope and 3060 with it.
  for (int second = 0; second < 10; ++second) {
    for (int i = 0; i < 8; ++i) {
      echo(s.bytes, {0x15, 0x02});
      reply(s.bytes, {0x15, 0x02, 0x01, static_cast<std::uint8_t>(0x10 + i)});
      s.frames += 2;
    }
    for (int i = 0; i < 5; ++i) {
      echo(s.bytes, {0x1C, 0x00});
      reply(s.bytes, {0x1C, 0x00, 0x00});
      s.frames += 2;
    }
    reply(s.bytes, {0x03, 0x00, 0x40, 0x07, 0x14, 0x00});
    reply(s.bytes, {0x04, 0x01, 0x02});
    reply(s.bytes, {0x14, 0x0A, 0x01, 0x28});
    reply(s.bytes, {0x1A, 0x05, 0x00, 0x60, 0x01, 0x28});
    reply(s.bytes, {0x27, 0x15, 0x00, 0x00, 0x50, 0x02, 0x00, 0x00});
    s.frames += 5;
    s.bytes.push_back(0x00);  // line noise between frames
    if (with_scope) {
      for (int w = 0; w < 25; ++w) {
        waveform(s.bytes, static_cast<std::uint8_t>(w));
        s.frames += 11;
      }
    }
  }
  return s;
}

void run(benchmark::State& st, const Stream& stream) {
  ParserState ps;
  // Reserving here keeps buffer growth out of the timed loop.
  ps.scope_accumulator.reserve(512);
  std::size_t events = 0;
  const auto emit = [&](RadioEvent e) {
    ++events;
    benchmark::DoNotOptimize(e);
  };
  const Instant now{};
  for (auto _ : st) {
    // The stream is cut into 1024-byte reads, with a shorter last one: 2500 bytes go as 1024,
    // 1024, 452. receive_buffer carries a frame split across two reads into the next call.
    for (std::size_t at = 0; at < stream.bytes.size(); at += 1024) {
      const std::size_t n = std::min<std::size_t>(1024, stream.bytes.size() - at);
      ps.receive_buffer.insert(ps.receive_buffer.end(), stream.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                               stream.bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
      parse_replies(ps, now, emit);
    }
  }
  const auto frames = static_cast<double>(stream.frames) * static_cast<double>(st.iterations());
  st.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  // events adds up over all iterations; kIsRate turns it into events per second.
  st.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsRate);
  st.SetItemsProcessed(static_cast<std::int64_t>(frames));
  st.SetBytesProcessed(static_cast<std::int64_t>(stream.bytes.size()) * st.iterations());
}

void BM_ParseMixedStreamWithScope(benchmark::State& st) {
  // The stream is built once per process, outside the timed loop.
  static const Stream stream = mixed_stream(true);
  run(st, stream);
}
BENCHMARK(BM_ParseMixedStreamWithScope);

void BM_ParseMixedStreamNoScope(benchmark::State& st) {
  static const Stream stream = mixed_stream(false);
  run(st, stream);
}
BENCHMARK(BM_ParseMixedStreamNoScope);

}  // namespace
