#pragma once
// Handles the App owns whose contents belong to other layers: the audio
// bridges, the call launcher's playback and the waterfall's GPU texture. The
// App only holds and drops them.
#include <memory>

#include "platform/audio_playback.hpp"

// One running audio path (input stream, output stream, sample channel).
struct AudioBridge {};

// The output stream and player of the call launcher's current transmit phase.
// Dropping it stops the sound at once: the player (declared last) leaves the
// mixer first, then the stream closes.
struct KeyerPlayback {
  PlaybackStream stream;
  std::unique_ptr<AudioPlayer> player;
};

// The uploaded waterfall image.
struct WaterfallTexture {};
