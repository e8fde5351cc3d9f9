#include "platform/audio_host.hpp"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pa_jack.h>
#include <pthread.h>

#include <atomic>

namespace {

void drop_alsa_line(const char*, int, const char*, int, const char*, ...) {}
void drop_jack_line(const char*) {}

// The watcher is a JACK client of its own, never activated: PortAudio's
// client cannot be asked, and the server tells every client when it goes.
jack_client_t* watcher = nullptr;  // under the sound layer's lock
std::atomic<bool> watching{false};
std::atomic<bool> server_gone{false};  // set on JACK's notification thread

void on_server_gone(void*) { server_gone.store(true); }

}  // namespace

void quiet_audio_host_libraries() {
  snd_lib_error_set_handler(drop_alsa_line);
  // PortAudio puts a silent handler of its own in place once its client is
  // open; until then, and when no server runs, this one stands.
  jack_set_error_function(drop_jack_line);
  jack_set_info_function(drop_jack_line);
}

void watch_audio_server(bool portaudio_uses_it) {
  stop_watching_audio_server();
  server_gone.store(false);
  watching.store(portaudio_uses_it);
  if (!portaudio_uses_it) return;
  jack_status_t status{};
  watcher = jack_client_open("zorvane-watch", JackNoStartServer, &status);
  if (!watcher) {
    server_gone.store(true);  // gone already, between PortAudio's start and now
    return;
  }
  jack_on_shutdown(watcher, on_server_gone, nullptr);
}

bool audio_server_lost() { return watching.load() && server_gone.load(); }

void stop_watching_audio_server() {
  // A client of a server that has gone is left as it is: closing it talks to nobody.
  if (watcher && !server_gone.load()) jack_client_close(watcher);
  watcher = nullptr;
  watching.store(false);
}

std::optional<std::string> portaudio_server_client_name() {
  const char* name = nullptr;
  if (PaJack_GetClientName(&name) != paNoError || !name) return std::nullopt;
  return std::string(name);
}

AudioHostCall::AudioHostCall() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&ending, s);
  pthread_sigmask(SIG_BLOCK, &ending, &saved_mask_);
}

AudioHostCall::~AudioHostCall() { pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr); }
