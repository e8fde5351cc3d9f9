#pragma once
// Handles the App owns whose contents belong to other layers: the audio
// bridges, the call launcher's playback and the waterfall's GPU texture. They
// are empty until those layers fill them; the App only holds and drops them.
#include "platform/toolkit/ui_context.hpp"

// One running audio path (input stream, output stream, sample channel).
struct AudioBridge {};

// The output stream and player of the call launcher's current transmit phase.
struct KeyerPlayback {};

// The uploaded waterfall image: a texture of the toolkit's GL context, which
// the scope window made in its first frame and replaces when the image
// changes. The toolkit releases it with its GL context at the end of the run.
struct WaterfallTexture {
  TextureId id = nullptr;
  int width = 0, height = 0;  // of the last upload
};
