#pragma once
// Helpers of the link and tuning tests: a repaint context that records its
// calls, a radio played on a pseudo-terminal, and a link whose far ends the
// test holds instead of a worker.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "comm/radio_command.hpp"
#include "comm/radio_event.hpp"
#include "gui/app/app.hpp"
#include "platform/channel.hpp"
#include "platform/repaint.hpp"

using Bytes = std::vector<std::uint8_t>;

class RecordingRepaint final : public RepaintContext {
 public:
  void request_repaint() override { ++now_; }
  void request_repaint_after(std::chrono::milliseconds delay) override {
    std::lock_guard lock(mutex_);
    delays_.push_back(delay);
  }
  int now_count() const { return now_.load(); }
  std::vector<std::chrono::milliseconds> delays() const {
    std::lock_guard lock(mutex_);
    return delays_;
  }
  void clear() {
    now_ = 0;
    std::lock_guard lock(mutex_);
    delays_.clear();
  }

 private:
  std::atomic<int> now_{0};
  mutable std::mutex mutex_;
  std::vector<std::chrono::milliseconds> delays_;
};

inline constexpr std::uint8_t ic7300 = 0x94;

// FE FE E0 94 body FD: what the radio sends.
inline Bytes from_radio(const Bytes& body) {
  Bytes out = {0xFE, 0xFE, 0xE0, ic7300};
  out.insert(out.end(), body.begin(), body.end());
  out.push_back(0xFD);
  return out;
}

// The part between the four-byte head and FD.
inline Bytes body_of(const Bytes& frame) {
  if (frame.size() < 6) return {};
  return Bytes(frame.begin() + 4, frame.end() - 1);
}

inline Bytes power_on_block() {
  Bytes block(150, 0xFE);
  const Bytes on = {0xFE, 0xFE, ic7300, 0xE0, 0x18, 0x01, 0xFD};
  block.insert(block.end(), on.begin(), on.end());
  return block;
}

// The worker's polls, as opposed to the frames of commands.
inline bool is_poll(const Bytes& body) {
  static const std::vector<Bytes> polls = {
      {0x15, 0x01}, {0x15, 0x02}, {0x15, 0x11}, {0x15, 0x12}, {0x15, 0x13}, {0x15, 0x14}, {0x1C, 0x00},
      {0x03},       {0x04},       {0x07},       {0x0F},       {0x14, 0x01}, {0x14, 0x02}, {0x14, 0x03},
      {0x14, 0x0A}, {0x14, 0x0B}, {0x14, 0x0E}, {0x14, 0x15}, {0x16, 0x02}, {0x11},       {0x16, 0x12},
      {0x1C, 0x01}, {0x1A, 0x05, 0x00, 0x60},   {0x1A, 0x05, 0x00, 0x65},   {0x16, 0x22}, {0x16, 0x40},
      {0x14, 0x12}, {0x14, 0x06}, {0x27, 0x15},
  };
  return std::find(polls.begin(), polls.end(), body) != polls.end();
}
inline bool is_meter_poll(const Bytes& body) { return body == Bytes{0x15, 0x01} || body == Bytes{0x15, 0x02}; }

// Plays the radio on the master side of a pseudo-terminal: records every frame
// the station writes, in order, and answers each through the script, which the
// test may change at any time.
class ScriptedRadio {
 public:
  using Script = std::function<Bytes(const Bytes& frame)>;

  explicit ScriptedRadio(int master_fd, Script script = {}) : fd_(master_fd), script_(std::move(script)) {
    thread_ = std::thread([this] { loop(); });
  }
  ScriptedRadio(const ScriptedRadio&) = delete;
  ScriptedRadio& operator=(const ScriptedRadio&) = delete;
  ~ScriptedRadio() {
    running_ = false;
    thread_.join();
  }

  void set_script(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
  }
  // A frame of the radio's own, as a transceive report.
  void send(const Bytes& bytes) {
    std::lock_guard lock(write_mutex_);
    write_all(bytes);
  }

  std::vector<Bytes> frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  // The bodies of the command frames, polls left out.
  std::vector<Bytes> command_bodies() const {
    std::vector<Bytes> out;
    for (const auto& frame : frames()) {
      const Bytes body = body_of(frame);
      if (frame.size() <= 16 && !is_poll(body)) out.push_back(body);
    }
    return out;
  }

  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] {
      lock.unlock();
      const bool ok = done();
      lock.lock();
      return ok;
    });
  }

 private:
  void loop() {
    Bytes buffer;
    while (running_) {
      pollfd pfd{fd_, POLLIN, 0};
      if (poll(&pfd, 1, 5) <= 0 || !(pfd.revents & POLLIN)) {
        if (pfd.revents & (POLLHUP | POLLERR)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      std::uint8_t chunk[4096];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      if (n <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      buffer.insert(buffer.end(), chunk, chunk + n);
      for (;;) {
        const auto start = std::search_n(buffer.begin(), buffer.end(), 2, std::uint8_t{0xFE});
        if (start == buffer.end()) break;
        const auto end = std::find(start, buffer.end(), std::uint8_t{0xFD});
        if (end == buffer.end()) break;
        const Bytes frame(start, end + 1);
        buffer.erase(buffer.begin(), end + 1);
        Script script;
        {
          std::lock_guard lock(mutex_);
          frames_.push_back(frame);
          script = script_;
        }
        arrived_.notify_all();
        if (script) send(script(frame));
      }
    }
  }

  void write_all(const Bytes& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  int fd_;
  Script script_;
  std::atomic<bool> running_{true};
  mutable std::mutex mutex_;
  std::mutex write_mutex_;
  std::condition_variable arrived_;
  std::vector<Bytes> frames_;
  std::thread thread_;
};

// Answers every receive meter poll with this frame body, and nothing else.
inline ScriptedRadio::Script answer_meter_polls(Bytes reply_body) {
  return [reply = from_radio(reply_body)](const Bytes& frame) {
    return is_meter_poll(body_of(frame)) ? reply : Bytes{};
  };
}

// A link with no worker: the test holds the command receiver and the event
// sender that a worker would hold.
struct FakeLink {
  Receiver<RadioCommand> commands;
  Sender<RadioEvent> events;

  explicit FakeLink(App& app) {
    auto [command_sender, command_receiver] = make_channel<RadioCommand>();
    auto [event_sender, event_receiver] = make_channel<RadioEvent>();
    app.command_sender = std::move(command_sender);
    app.event_receiver = std::move(event_receiver);
    app.connected = true;
    app.synced = true;
    commands = std::move(command_receiver);
    events = std::move(event_sender);
  }

  // Every command sent since the last call.
  std::vector<RadioCommand> sent() {
    std::vector<RadioCommand> out;
    while (auto command = commands.try_recv()) out.push_back(std::move(*command));
    return out;
  }
};

inline std::vector<std::uint8_t> tags_of(const std::vector<RadioCommand>& commands) {
  std::vector<std::uint8_t> out;
  for (const auto& c : commands) out.push_back(c.tag());
  return out;
}
