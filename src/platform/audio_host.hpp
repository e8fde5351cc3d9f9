#pragma once
// The system's side of the sound libraries beneath PortAudio, for the sound
// device layer alone: ALSA and JACK on Linux, nothing to do on Windows.
#include <optional>
#include <string>

#ifndef _WIN32
#include <signal.h>
#endif

// Sends the libraries' own console lines nowhere (ALSA's configuration
// errors, the JACK client's "cannot connect" lines); the program's own lines
// are untouched. Called before each PortAudio start.
void quiet_audio_host_libraries();

// Watches the sound server that PortAudio became a client of when it started
// (JACK). Once that server has gone, PortAudio aborts in any call that
// unregisters from it (closing one of its streams, terminating), so those
// calls must be left out.
void watch_audio_server(bool portaudio_uses_it);
bool audio_server_lost();
void stop_watching_audio_server();
// The name PortAudio's client has on that server; PortAudio started.
std::optional<std::string> portaudio_server_client_name();

// While it lives, the signals that end the program (SIGTERM, SIGINT...) are
// kept from the calling thread, and from the threads the sound libraries start
// meanwhile, which keep that mask: a handler run there would break off the
// server calls in progress, and PortAudio's JACK host aborts when one fails.
class AudioHostCall {
 public:
  AudioHostCall();
  ~AudioHostCall();
  AudioHostCall(const AudioHostCall&) = delete;
  AudioHostCall& operator=(const AudioHostCall&) = delete;

 private:
#ifndef _WIN32
  sigset_t saved_mask_;
#endif
};
