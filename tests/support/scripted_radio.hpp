#pragma once
// Plays the radio on the master side of a pseudo-terminal: records every frame
// the station writes, in order, and answers each through the script, which the
// test may change at any time.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/civ_frames.hpp"

class ScriptedRadio {
 public:
  using Script = std::function<Bytes(const Bytes& frame)>;

  explicit ScriptedRadio(int master_fd, Script script = {}) : fd_(master_fd), script_(std::move(script)) {
    thread_ = std::thread([this] { loop(); });
  }
  ScriptedRadio(const ScriptedRadio&) = delete;
  ScriptedRadio& operator=(const ScriptedRadio&) = delete;
  ~ScriptedRadio() { stop(); }

  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

  // From its return on, no answer of the old script is still being written.
  void set_script(Script script) {
    std::lock_guard answering(answer_mutex_);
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
  std::vector<Bytes> bodies() const {
    std::vector<Bytes> out;
    for (const auto& f : frames()) out.push_back(body_of(f));
    return out;
  }

  // Waits until `done` holds for the frames seen so far.
  bool wait_until(const std::function<bool(const std::vector<Bytes>&)>& done, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return done(frames_); });
  }
  // Waits until `done` holds; it may read frames() itself.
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
        std::lock_guard answering(answer_mutex_);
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
  std::mutex answer_mutex_;  // held while a frame is answered
  std::mutex write_mutex_;
  std::condition_variable arrived_;
  std::vector<Bytes> frames_;
  std::thread thread_;
};
