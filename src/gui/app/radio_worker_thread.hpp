#pragma once
// The App's hold on a running radio worker thread. Letting go of it sets the
// stop flag and waits for the thread, so no worker (nor its proxy thread)
// outlives the App or runs on into the next connection.
#include <thread>
#include <utility>

#include "comm/radio_worker.hpp"

class RadioWorkerThread {
 public:
  RadioWorkerThread() = default;
  explicit RadioWorkerThread(WorkerStart start)
      : stop_flag_(start.stop_flag), thread_(radio_worker_main, std::move(start)) {}
  RadioWorkerThread(const RadioWorkerThread&) = delete;
  RadioWorkerThread& operator=(const RadioWorkerThread&) = delete;
  RadioWorkerThread(RadioWorkerThread&& o) noexcept = default;
  RadioWorkerThread& operator=(RadioWorkerThread&& o) noexcept {
    if (this != &o) {
      stop_and_join();
      stop_flag_ = std::move(o.stop_flag_);
      thread_ = std::move(o.thread_);
    }
    return *this;
  }
  ~RadioWorkerThread() { stop_and_join(); }

  bool running() const { return thread_.joinable(); }

  // The worker ends at the end of its current pass once the flag is set; the
  // proxy thread ends on the same flag.
  void stop_and_join() {
    if (!thread_.joinable()) return;
    if (stop_flag_) stop_flag_->store(true);
    thread_.join();
  }

 private:
  StopFlag stop_flag_;
  std::thread thread_;
};
