#pragma once
// Helpers of the link and tuning tests: a repaint context that records its
// calls, a radio played on a pseudo-terminal, and a link whose far ends the
// test holds instead of a worker.
#ifndef _WIN32
#include <poll.h>
#include <unistd.h>
#endif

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

#include <gtest/gtest.h>

#include "comm/radio_command.hpp"
#include "comm/radio_event.hpp"
#include "gui/app/app.hpp"
#include "gui/app/link.hpp"
#include "platform/channel.hpp"
#include "platform/repaint.hpp"
#include "support/civ_frames.hpp"
#include "support/deadline.hpp"
#ifndef _WIN32
#include "support/scripted_radio.hpp"
#endif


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

#ifndef _WIN32  // the scripted radio plays on a pseudo-terminal
// The bodies of the command frames a scripted radio saw, polls left out.
inline std::vector<Bytes> command_bodies(const ScriptedRadio& radio) {
  std::vector<Bytes> out;
  for (const auto& frame : radio.frames()) {
    const Bytes body = body_of(frame);
    if (frame.size() <= 16 && !is_poll(body)) out.push_back(body);
  }
  return out;
}

// Answers every receive meter poll with this frame body, and nothing else.
inline ScriptedRadio::Script answer_meter_polls(Bytes reply_body) {
  return [reply = from_radio(reply_body)](const Bytes& frame) {
    return is_meter_poll(body_of(frame)) ? reply : Bytes{};
  };
}
#endif

// A link with no worker: the test holds the command receiver and the event
// sender that a worker would hold.
struct FakeLink {
  Receiver<RadioCommand> commands;
  Sender<RadioEvent> events;

  explicit FakeLink(App& app) {
    auto [command_sender, command_receiver] = make_channel<RadioCommand>();
    auto [event_sender, event_receiver] = make_channel<RadioEvent>();
    app.link.command_sender = std::move(command_sender);
    app.link.event_receiver = std::move(event_receiver);
    app.link.connected = true;
    app.link.synced = true;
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

template <class Tail>
Bytes cat(Bytes head, const Tail& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Runs the frame's link steps every 5 ms, each at the App clock's time, until
// `done` holds; the limit is real time.
inline bool link_frames_until(App& app, const LinkContext& link, const std::function<bool()>& done,
                              std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + scaled(limit);
  while (std::chrono::steady_clock::now() < until) {
    run_link_steps(app, link, app.clock->now());
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

#ifndef _WIN32
// Connected to the radio, its first answer drained and the whole-state push
// written out; false, with the step that failed, otherwise.
inline ::testing::AssertionResult link_connected_and_synced(App& app, const LinkContext& link,
                                                            ScriptedRadio& radio) {
  if (auto r = connect_radio(app, link); !r) return ::testing::AssertionFailure() << r.error();
  if (!link_frames_until(app, link, [&] { return app.link.synced; }, std::chrono::seconds(15)))
    return ::testing::AssertionFailure() << "never synced";
  if (!radio.wait_until([&] { return command_bodies(radio).size() >= 32; }, scaled(std::chrono::seconds(5))))
    return ::testing::AssertionFailure() << "the whole-state push did not reach the radio";
  return ::testing::AssertionSuccess();
}
#endif
