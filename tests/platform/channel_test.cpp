/*
 * Tests the sender/receiver pairs from make_channel and make_bounded_channel. Copies of a Sender
 * feed one queue, and the receiver sees Closed only after every sender is gone and the queue is
 * empty. Empty and Timeout are reported apart from Closed. Once the receiver is gone, sends fail.
 * A bounded channel makes try_send report Full, and makes send block until a slot frees or the
 * receiver leaves.
 */
#include "platform/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/thread_state.hpp"

using namespace std::chrono_literals;

TEST(Channel, DeliversInOrderThenReportsClosedOnceEverySenderIsGone) {
  auto [tx, rx] = make_channel<int>();
  // The copy shares the queue, so closing needs both tx and tx2 to be reset.
  Sender<int> tx2 = tx;
  EXPECT_TRUE(tx.send(1));
  EXPECT_TRUE(tx2.send(2));
  tx.reset();
  EXPECT_EQ(rx.try_recv().value(), 1);
  tx2.reset();
  // Still one item left: closed only once drained.
  EXPECT_EQ(rx.recv().value(), 2);
  EXPECT_EQ(rx.try_recv().error(), RecvError::Closed);
  EXPECT_EQ(rx.recv().error(), RecvError::Closed);
  // A timed receive on a closed channel returns Closed at once instead of waiting out its time.
  EXPECT_EQ(rx.recv_for(10ms).error(), RecvError::Closed);
}

TEST(Channel, EmptyAndTimeoutAreNotClosed) {
  auto [tx, rx] = make_channel<int>();
  EXPECT_EQ(rx.try_recv().error(), RecvError::Empty);
  auto start = std::chrono::steady_clock::now();
  // No item and senders still alive: the timed receive waits its full 20 ms and reports Timeout,
  // not Closed.
  EXPECT_EQ(rx.recv_for(20ms).error(), RecvError::Timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [tx, rx] = make_channel<std::string>();
  rx.reset();
  EXPECT_FALSE(tx.send("perdu"));
  EXPECT_EQ(tx.try_send("perdu").error(), SendError::Disconnected);
}

TEST(Channel, BlockingReceiveWakesOnSendAndOnLastSenderLeaving) {
  auto [tx, rx] = make_channel<int>();
  // The thread owns the only sender; when the lambda ends it is destroyed, which must wake the
  // second recv with Closed.
  std::thread producer([t = std::move(tx)]() mutable {
    std::this_thread::sleep_for(10ms);
    t.send(7);
    std::this_thread::sleep_for(10ms);
  });
  EXPECT_EQ(rx.recv().value(), 7);
  EXPECT_EQ(rx.recv().error(), RecvError::Closed);
  producer.join();
}

TEST(BoundedChannel, TrySendReportsFullAndBlockingSendWaitsForRoom) {
  // Capacity 2: two try_sends fit and the third reports Full without blocking.
  auto [tx, rx] = make_bounded_channel<int>(2);
  EXPECT_TRUE(tx.try_send(1));
  EXPECT_TRUE(tx.try_send(2));
  EXPECT_EQ(tx.try_send(3).error(), SendError::Full);

  std::atomic<bool> sent{false};
  std::atomic<thread_id_t> producer_id{0};
  // The producer gets its own copy of tx, so its send(3) blocks on the full queue.
  std::thread producer([&, t = tx]() mutable {
    producer_id = current_thread_id();
    t.send(3);
    sent = true;
  });
  // The producer must be seen asleep inside send before the queue gets room; otherwise the test
  // would not show that it waits.
  EXPECT_TRUE(wait_until_asleep(producer_id)) << "the send never waited";
  EXPECT_FALSE(sent);
  // Taking item 1 frees a slot, which releases the blocked send.
  EXPECT_EQ(rx.recv().value(), 1);
  producer.join();
  EXPECT_TRUE(sent);
  EXPECT_EQ(rx.recv().value(), 2);
  EXPECT_EQ(rx.recv().value(), 3);
}

TEST(BoundedChannel, BlockedSenderIsReleasedWhenTheReceiverLeaves) {
  auto [tx, rx] = make_bounded_channel<int>(1);
  ASSERT_TRUE(tx.send(1));
  std::atomic<int> result{-1};
  std::atomic<thread_id_t> producer_id{0};
  std::thread producer([&, t = tx]() mutable {
    producer_id = current_thread_id();
    result = t.send(2) ? 1 : 0;
  });
  EXPECT_TRUE(wait_until_asleep(producer_id)) << "the send never waited";
  // Dropping the receiver must wake the blocked sender, and its send then returns false.
  rx.reset();
  producer.join();
  EXPECT_EQ(result, 0);
}

TEST(Channel, ManyProducersLoseNothing) {
  // A capacity of 16 against 8000 items forces producers to block and wake many times.
  auto [tx, rx] = make_bounded_channel<int>(16);
  constexpr int producers = 4, per_producer = 2000;
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p)
    threads.emplace_back([t = tx, p]() mutable {
      for (int i = 0; i < per_producer; ++i) t.send(p * per_producer + i);
    });
  // Only the threads' copies keep the channel open, so the loop below ends with Closed once all
  // four have finished.
  tx.reset();
  std::vector<int> last(producers, -1);
  int count = 0;
  while (auto v = rx.recv()) {
    // Values are p * 2000 + i, so dividing recovers the producer: 4005 comes from producer 2.
    int p = *v / per_producer;
    EXPECT_GT(*v, last[p]);  // each producer's items keep their order
    last[p] = *v;
    ++count;
  }
  for (auto& t : threads) t.join();
  // 4 × 2000 = 8000 items, none lost or doubled.
  EXPECT_EQ(count, producers * per_producer);
}
