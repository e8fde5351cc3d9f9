#pragma once
// Handles the App owns whose contents belong to other layers: the audio
// bridges, the call launcher's playback and the waterfall's GPU texture. The
// App only holds and drops them.
#include <memory>

#include "platform/audio_devices.hpp"
#include "platform/audio_playback.hpp"
#include "platform/sample_channel.hpp"
#include "platform/toolkit/ui_context.hpp"


// One running audio path: the capture stream, then the playback stream, joined
// by a sample channel whose two ends only their callbacks hold. Dropping it
// closes the channel first, so that a capture callback waiting on a full
// channel returns, then releases the playback stream before the capture one.
struct AudioBridge {
  std::unique_ptr<AudioStream> capture;
  std::unique_ptr<AudioStream> playback;
  std::weak_ptr<SampleChannel> channel;

  AudioBridge() = default;
  AudioBridge(const AudioBridge&) = delete;
  AudioBridge& operator=(const AudioBridge&) = delete;
  ~AudioBridge() {
    close_channel();
    playback.reset();
    capture.reset();
  }
  void close_channel() {
    if (auto c = channel.lock()) c->close();
  }
};

// The output stream and player of the call launcher's current transmit phase.
// Dropping it stops the sound at once: the player (declared last) leaves the
// mixer first, then the stream closes.
struct KeyerPlayback {
  PlaybackStream stream;
  std::unique_ptr<AudioPlayer> player;
};

// The uploaded waterfall image: a texture of the toolkit's GL context, which
// the scope window made in its first frame and replaces when the image
// changes. The toolkit releases it with its GL context at the end of the run.
struct WaterfallTexture {
  TextureId id = nullptr;
  int width = 0, height = 0;  // of the last upload
};
