// A bridge's work per sample: the capture callback converts and sends a
// buffer into the sample channel, the playback callback takes and converts it
// back, both on one core. A 48 kHz stereo stream needs 96 000 samples/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gui/app/audio_bridge.hpp"

namespace {

constexpr std::size_t buffer_samples = 512;  // one 256-frame stereo buffer

// The first callback joins the bench's thread to the audio scheduling class,
// as it does a stream thread, so the figures are those of a raised thread.
template <class S, SampleFormat format>
void BM_BridgeHandOff(benchmark::State& state) {
  auto ends = make_sample_channel(sample_channel_capacity);
  auto capture = std::get<std::function<void(std::span<const S>)>>(*bridge_capture_callback(format, ends.sender));
  auto playback = std::get<std::function<void(std::span<S>)>>(
      *bridge_playback_callback(format, std::make_shared<SampleReceiver>(std::move(ends.receiver))));
  std::vector<S> in(buffer_samples, S{1});
  std::vector<S> out(buffer_samples);
  for (auto _ : state) {
    capture(in);
    playback(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * buffer_samples));
}
BENCHMARK_TEMPLATE(BM_BridgeHandOff, std::int16_t, SampleFormat::I16)->Name("BM_BridgeHandOff/s16");
BENCHMARK_TEMPLATE(BM_BridgeHandOff, std::uint16_t, SampleFormat::U16)->Name("BM_BridgeHandOff/u16");
BENCHMARK_TEMPLATE(BM_BridgeHandOff, float, SampleFormat::F32)->Name("BM_BridgeHandOff/f32");

// The conversions alone, both ways.
template <class S>
void BM_SampleConversion(benchmark::State& state) {
  std::vector<S> in(buffer_samples, S{3});
  std::vector<S> out(buffer_samples);
  for (auto _ : state) {
    for (std::size_t i = 0; i < buffer_samples; ++i) out[i] = float_to_sample<S>(sample_to_float(in[i]));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * buffer_samples));
}
BENCHMARK_TEMPLATE(BM_SampleConversion, std::int16_t)->Name("BM_SampleConversion/s16");
BENCHMARK_TEMPLATE(BM_SampleConversion, std::uint16_t)->Name("BM_SampleConversion/u16");
BENCHMARK_TEMPLATE(BM_SampleConversion, float)->Name("BM_SampleConversion/f32");

}  // namespace
