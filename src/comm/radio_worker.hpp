#pragma once
// The radio worker: for one connection, the only code on the radio's port.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/radio_command.hpp"
#include "comm/radio_event.hpp"
#include "platform/channel.hpp"
#include "platform/clock.hpp"
#include "platform/serial_port.hpp"

using StopFlag = std::shared_ptr<std::atomic<bool>>;

struct WorkerStart {
  SerialPort port;
  Receiver<RadioCommand> commands;
  Sender<RadioCommand> command_sender;  // handed on to the proxy thread
  Sender<RadioEvent> events;
  std::optional<std::string> proxy_port_name;
  StopFlag stop_flag;
  std::function<void()> request_repaint;  // safe from any thread
  std::uint32_t baud_rate = 115200;
  std::uint8_t civ_address = 0x94;
  Clock* clock = &system_clock();
  // The link before this one may have left the radio transmitting (see
  // WorkerEnd): the first frame written once the radio is heard is transmit-off.
  bool radio_may_be_keyed = false;
};

// What an ended worker leaves for the next link.
struct WorkerEnd {
  // The last transmit command written was on, or the radio last reported
  // transmitting, or an earlier link's transmit-off is still owed: the
  // worker's own closing transmit-off may have been lost on a dead line.
  bool radio_may_be_keyed = false;
};

// The CI-V frames one command writes, in order; the pause after each frame but
// the last (scope commands) is given beside it.
struct CommandFrame {
  std::vector<std::uint8_t> bytes;
  std::chrono::milliseconds pause_after{0};
};

// The frames a command writes. Power on gives its whole 157-byte block as one
// frame (the worker adds its pause before and the flush after); Quit gives none.
std::vector<CommandFrame> civ_command_frames(const RadioCommand& command, std::uint8_t civ_address,
                                             std::uint8_t sent_filter);

inline constexpr const char* link_lost_text =
    "Liaison CAT perdue : l'émetteur ne répond plus (hors tension ou câble déconnecté)";

// Thread entry: runs the worker until it ends. When it started a proxy thread it
// releases its port and channel ends first, then waits for that thread, which
// the stop flag (or a proxy port error) ends.
WorkerEnd radio_worker_main(WorkerStart start);
