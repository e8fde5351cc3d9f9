#pragma once
// Handles the App owns whose contents belong to other layers: the audio
// bridges, the call launcher's playback and the waterfall's GPU texture. They
// are empty until those layers fill them; the App only holds and drops them.

// One running audio path (input stream, output stream, sample channel).
struct AudioBridge {};

// The output stream and player of the call launcher's current transmit phase.
struct KeyerPlayback {};

// The uploaded waterfall image.
struct WaterfallTexture {};
