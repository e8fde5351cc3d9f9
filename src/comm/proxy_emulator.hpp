#pragma once
// Answers a second program as a CI-V radio on a virtual serial port, from the
// radio's latest reports, and forwards its set-frequency and PTT commands.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "comm/radio_command.hpp"
#include "comm/radio_event.hpp"
#include "comm/radio_worker.hpp"
#include "platform/channel.hpp"
#include "platform/serial_port.hpp"

struct ProxyStart {
  SerialPort port;
  Sender<RadioCommand> commands;
  Receiver<RadioEvent> events;
  StopFlag stop_flag;
  std::uint8_t civ_address = 0x94;
};

// Bytes kept from the other program while no frame completes; the oldest go first.
inline constexpr std::size_t proxy_buffer_limit = 4096;

// The proxy's answers without the port or the thread: what the radio last
// reported, and the bytes the other program sent that no frame has used yet.
class ProxyEmulator {
 public:
  explicit ProxyEmulator(std::uint8_t civ_address);

  // Keeps the frequency and mode reports; every other event is ignored.
  void on_event(const RadioEvent& event);
  // Takes bytes from the other program and answers each whole frame in order:
  // `forward` gets the commands for the radio, `reply` each frame to write back.
  void on_bytes(std::span<const std::uint8_t> bytes, const std::function<void(RadioCommand)>& forward,
                const std::function<void(std::span<const std::uint8_t>)>& reply);

  // The other program's last transmit command forwarded was on: nobody else
  // will unkey the radio if it goes away now.
  bool keyed() const { return keyed_; }
  // Forwards transmit off when the other program left the radio keyed; true
  // when it did.
  bool release_transmit(const std::function<void(RadioCommand)>& forward);

  std::uint64_t frequency() const { return frequency_; }
  std::uint8_t mode() const { return mode_; }
  std::uint8_t filter() const { return filter_; }
  bool data_mode() const { return data_mode_; }
  const std::vector<std::uint8_t>& receive_buffer() const { return receive_buffer_; }

 private:
  void answer(std::span<const std::uint8_t> frame, const std::function<void(RadioCommand)>& forward,
              const std::function<void(std::span<const std::uint8_t>)>& reply);

  std::uint8_t civ_address_;
  std::uint64_t max_frequency_;
  std::uint64_t frequency_ = 14'074'000;
  std::uint8_t mode_ = 0x01;  // USB
  std::uint8_t filter_ = 1;
  bool data_mode_ = false;
  bool keyed_ = false;
  std::vector<std::uint8_t> receive_buffer_;
};

inline constexpr const char* proxy_client_gone_text =
    "Proxy CI-V : le programme client a quitté le port virtuel en émission, retour en réception.";
inline constexpr const char* proxy_stopped_keyed_text =
    "Proxy CI-V : arrêt du proxy en émission, retour en réception.";

// Thread body: answers on start.port until the stop flag is set or the port
// fails. A radio its client keyed gets transmit off when that client lets go
// of the port and when the proxy ends, with one of the lines above on the
// standard error stream.
void proxy_civ_emulator(ProxyStart start);
