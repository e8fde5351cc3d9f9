#pragma once
// A bounded channel of float samples between two audio callbacks: the capture
// side waits while it is full, the playback side never waits.
//
// A capture and a playback stream may be carried by one thread (JACK runs all
// streams of a process in one callback); a send on the receiving thread's own
// thread therefore never waits, as nothing else could make room: a sample
// that finds the channel full there is dropped. So does one sent before the
// receiver has ever taken a sample: its stream may still be waiting for the
// very thread that would wait to take it in (JACK's one callback thread does).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class SampleChannel {
 public:
  explicit SampleChannel(std::size_t capacity) : ring_(capacity == 0 ? 1 : capacity) {}

  // Waits while full. False when closed, or when full on the receiver's own
  // thread or before the receiver's first take.
  bool send(float sample) {
    std::unique_lock lock(mutex_);
    if (count_ == ring_.size() && !closed_) {
      const std::thread::id receiver = receiver_thread_.load(std::memory_order_relaxed);
      if (receiver == std::thread::id{} || receiver == std::this_thread::get_id()) return false;
      room_.wait(lock, [&] { return closed_ || count_ < ring_.size(); });
    }
    if (closed_) return false;
    ring_[(head_ + count_) % ring_.size()] = sample;
    ++count_;
    return true;
  }

  // A sample, or none when the channel is empty or closed.
  std::optional<float> try_recv() {
    receiver_thread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    if (closed_ || count_ == 0) return std::nullopt;
    const float sample = ring_[head_];
    head_ = (head_ + 1) % ring_.size();
    if (count_-- == ring_.size()) room_.notify_one();
    return sample;
  }

  // Ends every wait; sends fail and receives give nothing from now on.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    room_.notify_all();
  }

  std::size_t size() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  std::size_t capacity() const { return ring_.size(); }

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  std::vector<float> ring_;
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  bool closed_ = false;
  std::atomic<std::thread::id> receiver_thread_{};
};

// The sending end; copies send into the same channel.
class SampleSender {
 public:
  SampleSender() = default;
  explicit SampleSender(std::shared_ptr<SampleChannel> channel) : channel_(std::move(channel)) {}
  bool send(float sample) const { return channel_ && channel_->send(sample); }

 private:
  std::shared_ptr<SampleChannel> channel_;
};

// The receiving end, one only; dropping it closes the channel, which ends a
// sender's wait.
class SampleReceiver {
 public:
  SampleReceiver() = default;
  explicit SampleReceiver(std::shared_ptr<SampleChannel> channel) : channel_(std::move(channel)) {}
  SampleReceiver(SampleReceiver&&) noexcept = default;
  SampleReceiver& operator=(SampleReceiver&& other) noexcept {
    if (this != &other) {
      reset();
      channel_ = std::move(other.channel_);
    }
    return *this;
  }
  SampleReceiver(const SampleReceiver&) = delete;
  SampleReceiver& operator=(const SampleReceiver&) = delete;
  ~SampleReceiver() { reset(); }

  std::optional<float> try_recv() const { return channel_ ? channel_->try_recv() : std::nullopt; }
  void reset() {
    if (channel_) channel_->close();
    channel_.reset();
  }

 private:
  std::shared_ptr<SampleChannel> channel_;
};

struct SampleChannelEnds {
  SampleSender sender;
  SampleReceiver receiver;
  std::weak_ptr<SampleChannel> channel;  // lets the owner of the streams close it without holding it
};

inline SampleChannelEnds make_sample_channel(std::size_t capacity) {
  auto channel = std::make_shared<SampleChannel>(capacity);
  return {SampleSender(channel), SampleReceiver(channel), channel};
}
