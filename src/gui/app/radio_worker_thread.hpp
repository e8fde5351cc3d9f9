#pragma once
// The App's hold on a running radio worker thread. Letting go of it sets the
// stop flag and waits for the thread, so no worker (nor its proxy thread)
// outlives the App or runs on into the next connection.
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "comm/radio_worker.hpp"

class RadioWorkerThread {
 public:
  RadioWorkerThread() = default;
  explicit RadioWorkerThread(WorkerStart start)
      : stop_flag_(start.stop_flag),
        end_(std::make_shared<WorkerEnd>()),
        thread_([end = end_, start = std::move(start)]() mutable { *end = radio_worker_main(std::move(start)); }) {}
  RadioWorkerThread(const RadioWorkerThread&) = delete;
  RadioWorkerThread& operator=(const RadioWorkerThread&) = delete;
  RadioWorkerThread(RadioWorkerThread&& o) noexcept = default;
  RadioWorkerThread& operator=(RadioWorkerThread&& o) noexcept {
    if (this != &o) {
      stop_and_join();
      stop_flag_ = std::move(o.stop_flag_);
      end_ = std::move(o.end_);
      thread_ = std::move(o.thread_);
    }
    return *this;
  }
  ~RadioWorkerThread() { stop_and_join(); }

  bool running() const { return thread_.joinable(); }

  // The worker ends at the end of its current pass once the flag is set; the
  // proxy thread ends on the same flag. Gives what the worker left, or nothing
  // when no worker was running.
  std::optional<WorkerEnd> stop_and_join() {
    if (!thread_.joinable()) return std::nullopt;
    if (stop_flag_) stop_flag_->store(true);
    thread_.join();
    return *end_;  // written by the thread before it ended
  }

 private:
  StopFlag stop_flag_;
  std::shared_ptr<WorkerEnd> end_;
  std::thread thread_;
};
