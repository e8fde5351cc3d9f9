#pragma once
// Answers a second program as a CI-V radio on a virtual serial port, from the
// radio's latest reports, and forwards its set-frequency and PTT commands.
#include <cstdint>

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

void proxy_civ_emulator(ProxyStart start);
