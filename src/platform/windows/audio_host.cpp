#include "platform/audio_host.hpp"

// WASAPI and WMME print nothing of their own, run no server that can go away
// under PortAudio, and are not broken off by a console signal.
void quiet_audio_host_libraries() {}
void watch_audio_server(bool) {}
bool audio_server_lost() { return false; }
void stop_watching_audio_server() {}
std::optional<std::string> portaudio_server_client_name() { return std::nullopt; }
AudioHostCall::AudioHostCall() = default;
AudioHostCall::~AudioHostCall() = default;
