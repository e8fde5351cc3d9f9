/*
 * Channels share one mutex-guarded ChannelState through shared_ptr: each Sender copy raises the
 * senders count, each dropped or reset Sender lowers it, and the single Receiver clears
 * receiver_alive when it goes. Senders push onto the back of the deque and signal readable; the
 * receiver pops from the front and signals writable, so items arrive in send order. A bounded
 * channel makes send wait, or try_send refuse, while the queue holds capacity items. Items already
 * queued are still handed out after the last sender leaves.
 */
#pragma once
// Multi-producer, single-consumer channels, unbounded or bounded.
//
// A send fails once the receiver is gone; a receive reports Closed once every
// sender is gone and nothing is left to take.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include <tl/expected.hpp>

enum class RecvError { Empty, Timeout, Closed };
enum class SendError { Full, Disconnected };

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::condition_variable readable;  // an item arrived or the last sender left
  std::condition_variable writable;  // room freed or the receiver left
  std::deque<T> queue;
  std::size_t capacity = 0;  // 0: unbounded
  // Starts at 1 for the Sender that make_channel or make_bounded_channel hands out; copies add to
  // it, moves do not.
  std::size_t senders = 1;
  bool receiver_alive = true;

  // With capacity 2 and two queued items this is true, so send waits and try_send returns Full
  // until the receiver takes one.
  bool full() const { return capacity != 0 && queue.size() >= capacity; }
};
}  // namespace detail

template <class T> class Sender;
template <class T> class Receiver;
template <class T> std::pair<Sender<T>, Receiver<T>> make_channel();
template <class T> std::pair<Sender<T>, Receiver<T>> make_bounded_channel(std::size_t capacity);

template <class T>
class Sender {
 public:
  Sender() = default;
  Sender(const Sender& o) : state_(o.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& o) noexcept : state_(std::move(o.state_)) {}
  // The argument is taken by value and swapped, so the state this Sender held ends up in o, whose
  // destructor then lowers that channel's sender count.
  Sender& operator=(Sender o) noexcept {
    std::swap(state_, o.state_);
    return *this;
  }
  ~Sender() { reset(); }

  void reset() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      // Only the last sender's exit wakes the receiver, so a blocked recv sees senders == 0 and
      // returns Closed instead of waiting forever.
      if (--state_->senders == 0) state_->readable.notify_all();
    }
    state_.reset();
  }
  explicit operator bool() const { return state_ != nullptr; }

  // Blocks while a bounded channel is full. False when the receiver is gone.
  bool send(T value) {
    if (!state_) return false;
    std::unique_lock lock(state_->mutex);
    // The wait also ends when the receiver leaves, so a sender blocked on a full channel returns
    // false instead of waiting on nobody.
    state_->writable.wait(lock, [&] { return !state_->receiver_alive || !state_->full(); });
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(value));
    state_->readable.notify_one();
    return true;
  }

  tl::expected<void, SendError> try_send(T value) {
    if (!state_) return tl::unexpected(SendError::Disconnected);
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return tl::unexpected(SendError::Disconnected);
    if (state_->full()) return tl::unexpected(SendError::Full);
    state_->queue.push_back(std::move(value));
    state_->readable.notify_one();
    return {};
  }

 private:
  template <class U> friend std::pair<Sender<U>, Receiver<U>> make_channel();
  template <class U> friend std::pair<Sender<U>, Receiver<U>> make_bounded_channel(std::size_t);
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      reset();
      state_ = std::move(o.state_);
    }
    return *this;
  }
  ~Receiver() { reset(); }

  void reset() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      // Queued items are dropped because nobody can take them any more, and notify_all frees every
      // sender blocked in send.
      state_->queue.clear();
      state_->writable.notify_all();
    }
    state_.reset();
  }
  explicit operator bool() const { return state_ != nullptr; }

  tl::expected<T, RecvError> try_recv() {
    if (!state_) return tl::unexpected(RecvError::Closed);
    std::lock_guard lock(state_->mutex);
    return take_locked(RecvError::Empty);
  }

  tl::expected<T, RecvError> recv() {
    if (!state_) return tl::unexpected(RecvError::Closed);
    std::unique_lock lock(state_->mutex);
    state_->readable.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
    return take_locked(RecvError::Closed);
  }

  template <class Rep, class Period>
  tl::expected<T, RecvError> recv_for(std::chrono::duration<Rep, Period> timeout) {
    if (!state_) return tl::unexpected(RecvError::Closed);
    std::unique_lock lock(state_->mutex);
    // On timeout the predicate is still false, so take_locked reports Timeout; an item or the last
    // sender's exit ends the wait early.
    state_->readable.wait_for(lock, timeout, [&] { return !state_->queue.empty() || state_->senders == 0; });
    return take_locked(RecvError::Timeout);
  }

 private:
  tl::expected<T, RecvError> take_locked(RecvError when_empty) {
    if (state_->queue.empty()) {
      // Closed only once nothing is left: a queue still holding items after every sender has gone
      // is drained first.
      if (state_->senders == 0) return tl::unexpected(RecvError::Closed);
      return tl::unexpected(when_empty);
    }
    T value = std::move(state_->queue.front());
    state_->queue.pop_front();
    state_->writable.notify_one();
    return value;
  }

  template <class U> friend std::pair<Sender<U>, Receiver<U>> make_channel();
  template <class U> friend std::pair<Sender<U>, Receiver<U>> make_bounded_channel(std::size_t);
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> s) : state_(std::move(s)) {}
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

template <class T>
std::pair<Sender<T>, Receiver<T>> make_bounded_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>();
  // A capacity of 0 means unbounded in ChannelState, so a bounded channel always gets at least one
  // slot.
  state->capacity = capacity == 0 ? 1 : capacity;
  return {Sender<T>(state), Receiver<T>(state)};
}
