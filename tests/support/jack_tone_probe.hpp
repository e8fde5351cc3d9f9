#pragma once
// A JACK client of the test's own, beside the one PortAudio opens in this
// process: it feeds a sine tone into PortAudio's input ports and records what
// PortAudio's output ports play, so that a test hears what a bridge carries.
// Its process callback runs on JACK's thread; the test reads the recording
// once it is complete.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio_devices.hpp"

class JackToneProbe {
 public:
  JackToneProbe(double frequency, float amplitude) : frequency_(frequency), amplitude_(amplitude) {
    jack_status_t status{};
    client_ = jack_client_open("tone-probe", JackNoStartServer, &status);
    if (!client_) return;
    tone_ = jack_port_register(client_, "tone", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    heard_ = jack_port_register(client_, "heard", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    rate_ = static_cast<double>(jack_get_sample_rate(client_));
    jack_set_process_callback(client_, &JackToneProbe::process, this);
    if (!tone_ || !heard_ || jack_activate(client_) != 0) {
      jack_client_close(client_);
      client_ = nullptr;
    }
  }
  ~JackToneProbe() {
    if (client_) jack_client_close(client_);
  }
  JackToneProbe(const JackToneProbe&) = delete;
  JackToneProbe& operator=(const JackToneProbe&) = delete;

  bool ok() const { return client_ != nullptr; }
  int sample_rate() const { return static_cast<int>(rate_); }

  // The tone into the first input port of this process's PortAudio client,
  // its first output port into the recorder: the ports of the one capture and
  // the one playback stream open (PortAudio numbers its ports on from the
  // streams closed before, in_2, in_3...).
  bool connect_to_portaudio() {
    // "PortAudio", or "PortAudio-01"... when other processes have theirs on the same server.
    const std::optional<std::string> portaudio = audio_server_client_name();
    if (!portaudio) return false;
    const std::optional<std::string> in = first_port(*portaudio + ":in_");
    const std::optional<std::string> out = first_port(*portaudio + ":out_");
    return in && out && jack_connect(client_, jack_port_name(tone_), in->c_str()) == 0 &&
           jack_connect(client_, out->c_str(), jack_port_name(heard_)) == 0;
  }

  // `frames` frames heard from the first one louder than `onset` on; once
  // only. However late the stream carrying the tone starts, the recording
  // begins with it.
  void record_from_onset(std::size_t frames, float onset) {
    recording_.assign(frames, 0.0f);
    onset_ = onset;
    armed_.store(true, std::memory_order_release);
  }
  bool recorded() const { return recorded_.load(std::memory_order_acquire) == recording_.size(); }
  // What the probe has seen so far, for a failure's message.
  std::string seen() const {
    return "cycles " + std::to_string(cycles_.load()) + ", loudest heard " + std::to_string(loudest_.load()) +
           ", recorded " + std::to_string(recorded_.load());
  }
  // Complete once recorded() holds.
  const std::vector<float>& recording() const { return recording_; }

 private:
  std::optional<std::string> first_port(const std::string& prefix) const {
    const char** ports = jack_get_ports(client_, nullptr, nullptr, 0);
    if (!ports) return std::nullopt;
    std::optional<std::string> found;
    for (const char** p = ports; *p && !found; ++p)
      if (std::string(*p).rfind(prefix, 0) == 0) found = *p;
    jack_free(ports);
    return found;
  }

  // The port buffers are handed between JACK clients by JACK's own
  // inter-process wake-ups, which ThreadSanitizer does not see.
  __attribute__((no_sanitize("thread"))) static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<JackToneProbe*>(arg);
    auto* tone = static_cast<float*>(jack_port_get_buffer(self->tone_, frames));
    const auto* heard = static_cast<const float*>(jack_port_get_buffer(self->heard_, frames));
    for (jack_nframes_t i = 0; i < frames; ++i) {
      tone[i] = self->amplitude_ * static_cast<float>(std::sin(self->phase_));
      self->phase_ = std::fmod(self->phase_ + 2 * std::numbers::pi * self->frequency_ / self->rate_,
                               2 * std::numbers::pi);
    }
    self->cycles_.fetch_add(1, std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < frames; ++i)
      if (std::abs(heard[i]) > self->loudest_.load(std::memory_order_relaxed))
        self->loudest_.store(std::abs(heard[i]), std::memory_order_relaxed);
    if (self->armed_.load(std::memory_order_acquire)) {
      std::size_t n = self->recorded_.load(std::memory_order_relaxed);
      for (jack_nframes_t i = 0; i < frames && n < self->recording_.size(); ++i) {
        if (n == 0 && std::abs(heard[i]) <= self->onset_) continue;
        self->recording_[n++] = heard[i];
      }
      self->recorded_.store(n, std::memory_order_release);
    }
    return 0;
  }

  const double frequency_;
  const float amplitude_;
  double rate_ = 48000;
  double phase_ = 0;
  float onset_ = 0;
  jack_client_t* client_ = nullptr;
  jack_port_t* tone_ = nullptr;
  jack_port_t* heard_ = nullptr;
  std::vector<float> recording_;
  std::atomic<bool> armed_{false};
  std::atomic<unsigned> cycles_{0};
  std::atomic<float> loudest_{0};
  std::atomic<std::size_t> recorded_{0};
};

// The rate over the median time between upward zero crossings: the odd
// glitch a loaded machine's JACK server makes moves single periods, not the
// result.
inline double tone_frequency(const std::vector<float>& samples, int rate) {
  std::vector<std::size_t> periods;
  std::optional<std::size_t> last;
  for (std::size_t i = 1; i < samples.size(); ++i)
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (last) periods.push_back(i - *last);
      last = i;
    }
  if (periods.empty()) return 0;
  std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
  return static_cast<double>(rate) / static_cast<double>(periods[periods.size() / 2]);
}

inline double rms_level(const std::vector<float>& samples) {
  double sum = 0;
  for (float s : samples) sum += static_cast<double>(s) * s;
  return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}
