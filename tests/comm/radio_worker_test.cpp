/*
 * Tests radio_worker_main, the thread that links to the radio over a serial port. It writes queued
 * RadioCommands as CI-V frames with set pauses and polls meters, the transmit state and a 22-item
 * settings cycle on their periods. It turns replies into RadioEvents and ends on Quit, the stop
 * flag, a serial error or a silence watchdog, returning a WorkerEnd that tells the next link
 * whether the radio may still be keyed. The fixture opens the slave side of a pty for the worker,
 * and a ScriptedRadio plays the radio on the master. A FakeClock advances only through the
 * worker's own pauses, so timings can be checked to the millisecond. A second port can run the
 * proxy, whose commands reach the radio through the worker.
 */
#include "comm/radio_worker.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "comm/proxy_emulator.hpp"
#include "support/civ_frames.hpp"
#include "support/pty_pair.hpp"
#include "support/scripted_radio.hpp"
#include "support/virtual_cable.hpp"

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

namespace {

// The settings cycle in the order the worker asks it; tests index it modulo 22 because the cycle
// starts over after the last item.
const std::vector<Bytes> settings_cycle_requests = {
    {0x03},       {0x04},       {0x07},       {0x0F},       {0x14, 0x01},
    {0x14, 0x02}, {0x14, 0x03}, {0x14, 0x0A}, {0x14, 0x0B}, {0x14, 0x0E},
    {0x14, 0x15}, {0x16, 0x02}, {0x11},       {0x16, 0x12}, {0x1C, 0x01},
    {0x1A, 0x05, 0x00, 0x60},   {0x1A, 0x05, 0x00, 0x65},   {0x16, 0x22},
    {0x16, 0x40}, {0x14, 0x12}, {0x14, 0x06}, {0x27, 0x15},
};
// Matches whole bodies only, so 14 01 with a level value, as written by SetAfGain, is not a cycle
// item.
bool is_cycle_item(const Bytes& body) {
  return std::find(settings_cycle_requests.begin(), settings_cycle_requests.end(), body) !=
         settings_cycle_requests.end();
}
// The two receive meters, which the worker polls alternately.
bool is_rx_meter(const Bytes& body) { return body == Bytes{0x15, 0x01} || body == Bytes{0x15, 0x02}; }
// The four transmit meters, 15 11 to 15 14.
bool is_tx_meter(const Bytes& body) { return body.size() == 2 && body[0] == 0x15 && body[1] >= 0x11 && body[1] <= 0x14; }
// 1C 00 with no value byte is the transmit-state poll; a 3-byte 1C 00 body is a transmit command.
bool is_tx_state_poll(const Bytes& body) { return body == Bytes{0x1C, 0x00}; }

// A radio that acknowledges everything, which keeps the link alive.
ScriptedRadio::Script acknowledging() {
  return [](const Bytes&) { return from_radio({0xFB}); };
}

class RadioWorkerTest : public testing::Test {
 protected:
  // Setters return *this so they chain, as in Options().on(fake_clock).queue(...).
  struct Options {
    Clock* clock = &system_clock();
    std::vector<RadioCommand> queued;  // waiting before the first pass
    std::optional<std::string> proxy_port_name;
    // The worker judges frequency ranges by this address alone.
    std::uint8_t civ_address = ic7300;
    bool stop_at_once = false;
    bool line_closed = false;  // the radio's side hangs up once the port is open
    bool radio_may_be_keyed = false;  // left so by the link before

    Options& on(Clock& c) { clock = &c; return *this; }
    Options& queue(std::vector<RadioCommand> c) { queued = std::move(c); return *this; }
    Options& proxy(std::string name) { proxy_port_name = std::move(name); return *this; }
    Options& address(std::uint8_t a) { civ_address = a; return *this; }
    Options& stopped_at_once() { stop_at_once = true; return *this; }
    Options& with_line_closed() { line_closed = true; return *this; }
    Options& after_a_keyed_link() { radio_may_be_keyed = true; return *this; }
  };

  // Stops and joins a worker the test left running, and only then drops the radio, so the worker
  // never writes to a port nobody reads.
  void TearDown() override {
    if (worker_.joinable()) {
      stop_->store(true);
      worker_.join();
    }
    radio.reset();
  }

  // An empty script makes a silent radio, the case the watchdog tests need.
  void play_radio(ScriptedRadio::Script script = {}) {
    radio = std::make_unique<ScriptedRadio>(pty.master_fd(), std::move(script));
  }

  void start_worker(Options options) {
    // Opened before the master may be closed, so the open succeeds and only later reads fail.
    auto port = SerialPort::open(pty.port_name, 115200, 1);
    ASSERT_TRUE(port.has_value()) << port.error();
    if (options.line_closed) pty.close_master();
    auto [command_tx, command_rx] = make_channel<RadioCommand>();
    auto [event_tx, event_rx] = make_channel<RadioEvent>();
    // Sent before the thread exists, so all of them wait in the channel at the first pass.
    for (auto& c : options.queued) command_tx.send(c);
    // Set before the thread starts, so the first pass already sees it.
    if (options.stop_at_once) stop_->store(true);

    WorkerStart start;
    start.port = std::move(*port);
    start.commands = std::move(command_rx);
    start.command_sender = command_tx;
    start.events = std::move(event_tx);
    start.proxy_port_name = options.proxy_port_name;
    start.stop_flag = stop_;
    // The counter is captured through its shared_ptr, so the callback does not depend on the
    // fixture.
    start.request_repaint = [repaints = repaints_] { repaints->fetch_add(1); };
    start.baud_rate = 115200;
    start.civ_address = options.civ_address;
    start.clock = options.clock;
    start.radio_may_be_keyed = options.radio_may_be_keyed;

    // The test keeps the sender after the copy given to the worker, so commands can still be sent
    // during the test.
    commands = std::move(command_tx);
    events = std::move(event_rx);
    clock_ = options.clock;
    // The reference point for worker_elapsed, taken on the same clock the worker uses.
    start_time_ = clock_->now();
    // Captures shared state by value, never this, and stores the WorkerEnd before raising ended.
    worker_ = std::thread([start = std::move(start), ended = ended_, end = end_]() mutable {
      *end = radio_worker_main(std::move(start));
      ended->store(true);
    });
  }

  // Waits for the worker to end by itself; on time-out stops it and says so.
  bool worker_ends_within(Ms timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!ended_->load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    const bool ended = ended_->load();
    if (!ended) stop_->store(true);
    worker_.join();
    return ended;
  }

  void stop_worker() {
    stop_->store(true);
    worker_.join();
  }

  // The worker's own time since its start pause ended.
  Ms worker_elapsed() const {
    return std::chrono::duration_cast<Ms>(clock_->now() - start_time_) - 150ms;
  }

  // Takes only what is already queued and never waits.
  std::vector<RadioEvent> drain_events() {
    std::vector<RadioEvent> out;
    while (auto e = events.try_recv()) out.push_back(std::move(*e));
    return out;
  }

  std::optional<RadioEvent> next_event_for(Ms timeout) {
    auto e = events.recv_for(timeout);
    if (!e) return std::nullopt;
    return std::move(*e);
  }

  // Keeps only LinkError texts, in order, so tests can ignore every other event.
  static std::vector<std::string> link_errors(const std::vector<RadioEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (const auto* err = e.get_if<RadioEvent::LinkError>()) out.push_back(err->text);
    return out;
  }

  int repaints() const { return repaints_->load(); }
  // What the worker left for the next link; read once it has been joined.
  const WorkerEnd& worker_end() const { return *end_; }

  // Fresh for each test; the worker uses the slave side and ScriptedRadio the master.
  PtyPair pty;
  // Used only when a test passes it through Options().on().
  FakeClock fake_clock;
  std::unique_ptr<ScriptedRadio> radio;
  Sender<RadioCommand> commands;
  Receiver<RadioEvent> events;

 private:
  StopFlag stop_ = std::make_shared<std::atomic<bool>>(false);
  // The repaint count, shared with the worker's callback.
  std::shared_ptr<std::atomic<int>> repaints_ = std::make_shared<std::atomic<int>>(0);
  // Shared with the worker thread, which raises it after storing the WorkerEnd.
  std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<WorkerEnd> end_ = std::make_shared<WorkerEnd>();
  std::thread worker_;
  // Holds the clock of the last started worker, for worker_elapsed.
  Clock* clock_ = &system_clock();
  Instant start_time_{};
};

// --- Commands -------------------------------------------------------------

struct CommandRunCase {
  std::string name;
  std::vector<RadioCommand> commands;  // the last one is Quit
  std::vector<Bytes> frames;           // what the radio receives, in order
  Ms worker_time;                      // from the first pass to the end
};
void PrintTo(const CommandRunCase& c, std::ostream* os) { *os << c.name; }

class RadioWorkerCommands : public RadioWorkerTest, public testing::WithParamInterface<CommandRunCase> {};

// On the fake clock the worker's time moves only by its own pauses, so the
// spacing of commands shows exactly in the time at which Quit ends it.
TEST_P(RadioWorkerCommands, WritesCommandsInOrderAtLeast20MsApart) {
  const CommandRunCase& c = GetParam();
  play_radio();
  ASSERT_NO_FATAL_FAILURE(start_worker(Options().on(fake_clock).queue(c.commands)));
  ASSERT_TRUE(worker_ends_within(10s));

  EXPECT_GE(worker_elapsed(), c.worker_time);
  EXPECT_LT(worker_elapsed(), c.worker_time + 10ms);

  // The last frames may still be on their way to the radio after the worker has ended.
  radio->wait_until([&](const auto& f) { return f.size() >= c.frames.size(); }, 2s);
  std::this_thread::sleep_for(30ms);  // nothing more may come
  EXPECT_EQ(radio->frames(), c.frames);
  EXPECT_TRUE(link_errors(drain_events()).empty());
}

using C = RadioCommand;
// Each command costs 20 ms; three commands take 60 ms. The scope case shows three frames for
// enabling, with pauses of 20, 20 and 25 ms, then 20 ms for the span. Power-on waits 350 ms before
// its block. SetDataMode takes the filter of the last SetMode, and filter 1 if there was none.
// Commands after a Quit are dropped, and a keyed worker's closing transmit-off adds no time.
const CommandRunCase command_run_cases[] = {
    {"PttOffThenQuit", {C::SetPtt{0}, C::Quit{}}, {to_radio({0x1C, 0x00, 0x00})}, 20ms},
    {"DataModeTakesTheFilterOfTheLastSetMode",
     {C::SetFrequency{14'074'000}, C::SetMode{0x01, 2}, C::SetDataMode{1}, C::Quit{}},
     {to_radio({0x05, 0x00, 0x40, 0x07, 0x14, 0x00}), to_radio({0x06, 0x01, 0x02}),
      to_radio({0x1A, 0x06, 0x01, 0x02})},
     60ms},
    {"ScopePausesCountTowardsTheirCommand",
     {C::SetScopeEnabled{1}, C::SetScopeSpan{50'000}, C::Quit{}},
     {to_radio({0x27, 0x10, 0x01}), to_radio({0x27, 0x11, 0x01}), to_radio({0x27, 0x14, 0x00, 0x00}),
      to_radio({0x27, 0x15, 0x00, 0x00, 0x50, 0x02, 0x00, 0x00})},
     20ms + 20ms + 25ms + 20ms},
    {"PowerOnWaits350MsThenWritesItsBlock", {C::SetPower{1}, C::Quit{}}, {power_on_block()}, 350ms + 20ms},
    {"PowerOff", {C::SetPower{0}, C::Quit{}}, {to_radio({0x18, 0x00})}, 20ms},
    {"QuitAtOnce", {C::Quit{}, C::SetPtt{1}}, {}, 0ms},
    {"DataModeBeforeAnySetModeTakesFilter1", {C::SetDataMode{1}, C::Quit{}}, {to_radio({0x1A, 0x06, 0x01, 0x01})},
     20ms},
    // Keyed, then told to stop with commands still queued: they are dropped
    // and transmit-off is the last frame.
    {"KeyedThenQuitEndsWithTransmitOff",
     {C::SetPtt{1}, C::Quit{}, C::SetAfGain{10}, C::SetPtt{1}},
     {to_radio({0x1C, 0x00, 0x01}), to_radio({0x1C, 0x00, 0x00})},
     20ms},
};
INSTANTIATE_TEST_SUITE_P(Sequences, RadioWorkerCommands, testing::ValuesIn(command_run_cases),
                         [](const auto& info) { return info.param.name; });

// No frame is written and no event is sent; the channel then reports Closed because the worker has
// dropped its sender.
TEST_F(RadioWorkerTest, StopFlagSetBeforeTheFirstPassTakesNoCommand) {
  play_radio();
  ASSERT_NO_FATAL_FAILURE(start_worker(Options().queue({C::SetPtt{1}}).stopped_at_once()));
  ASSERT_TRUE(worker_ends_within(5s));
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(radio->frames().empty());
  EXPECT_TRUE(drain_events().empty());
  EXPECT_EQ(events.try_recv().error(), RecvError::Closed);
}

// The stop flag ends a keyed worker whatever waits in the channel, with
// transmit-off as its last frame.
TEST_F(RadioWorkerTest, StopFlagOnAKeyedWorkerDropsTheQueueAndEndsWithTransmitOff) {
  play_radio(acknowledging());
  std::vector<RadioCommand> queued = {C::SetPtt{1}};
  // Ten gain commands queued between key and unkey, enough to show whether the queue was worked
  // through after the stop.
  for (std::uint8_t level = 0; level < 10; ++level) queued.push_back(C::SetAfGain{level});
  queued.push_back(C::SetPtt{0});
  ASSERT_NO_FATAL_FAILURE(start_worker(Options().queue(queued)));
  const Bytes keyed = to_radio({0x1C, 0x00, 0x01});
  // The stop comes only after the key frame is on the line.
  ASSERT_TRUE(radio->wait_until([&](const auto& f) { return std::find(f.begin(), f.end(), keyed) != f.end(); }, 5s));
  stop_worker();
  const Bytes unkeyed = to_radio({0x1C, 0x00, 0x00});
  // The transmit-off must be the very last frame the radio received.
  EXPECT_TRUE(radio->wait_until([&](const auto& f) { return !f.empty() && f.back() == unkeyed; }, 2s));

  const auto frames = radio->frames();
  // A 4-byte body starting 14 01 is a gain write; the 14 01 poll in the settings cycle has only 2
  // bytes.
  const auto gains = std::count_if(frames.begin(), frames.end(), [](const Bytes& f) {
    return body_of(f).size() == 4 && body_of(f)[0] == 0x14 && body_of(f)[1] == 0x01;
  });
  EXPECT_LT(gains, 10) << "the queue was dropped, not worked through";
}

// The DATA flag of short mode reports is the one the last DATA command set.
TEST_F(RadioWorkerTest, DataCommandSetsTheFlagThatShortModeReportsCarry) {
  play_radio(acknowledging());
  ASSERT_NO_FATAL_FAILURE(start_worker({}));
  // Sends the command, waits until its frame reaches the radio, then plays a short mode report and
  // returns the first Mode event.
  auto short_report_after = [&](RadioCommand command, const Bytes& written) -> std::optional<RadioEvent::Mode> {
    commands.send(command);
    if (!radio->wait_until([&](const auto& f) { return std::find(f.begin(), f.end(), written) != f.end(); }, 5s))
      return std::nullopt;
    radio->send(from_radio({0x01, 0x01, 0x02}));  // transceive: USB, filter 2, no DATA byte
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until)
      if (auto e = next_event_for(100ms))
        if (const auto* mode = e->get_if<RadioEvent::Mode>()) return *mode;
    return std::nullopt;
  };
  // With no SetMode before it, the DATA command uses filter 01; the short report still yields USB,
  // filter 2 and the flag that command set.
  const auto on = short_report_after(C::SetDataMode{1}, to_radio({0x1A, 0x06, 0x01, 0x01}));
  ASSERT_TRUE(on);
  EXPECT_EQ(on->mode, 0x01);
  EXPECT_EQ(on->filter, 0x02);
  EXPECT_TRUE(on->data);
  // Turning DATA off writes 00 00, and the next short report carries data false.
  const auto off = short_report_after(C::SetDataMode{0}, to_radio({0x1A, 0x06, 0x00, 0x00}));
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->data);
  stop_worker();
}

// --- Polls ----------------------------------------------------------------

struct PollCase {
  std::string name;
  bool scope_streaming;
  // The expected poll periods in milliseconds, for meters, transmit-state polls and settings
  // items.
  int meter_ms, tx_state_ms, cycle_ms;
};
void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }
class RadioWorkerPolls : public RadioWorkerTest, public testing::WithParamInterface<PollCase> {};

// A silent radio on the fake clock: the polls of the 2.5 s before the watchdog
// fires, counted by kind.
TEST_P(RadioWorkerPolls, PollsOnTheirPeriodsUntilTheWatchdogEndsASilentLink) {
  const PollCase& c = GetParam();
  play_radio();
  Options options = Options().on(fake_clock);
  // Only the scope command is queued, so nothing else changes the poll timing.
  if (c.scope_streaming) options.queued = {C::SetScopeEnabled{1}};
  ASSERT_NO_FATAL_FAILURE(start_worker(options));
  ASSERT_TRUE(worker_ends_within(20s));

  // A silent link ends at exactly 2500 ms of worker time, within 20 ms.
  EXPECT_GE(worker_elapsed(), 2500ms);
  EXPECT_LT(worker_elapsed(), 2520ms);
  const auto events_seen = drain_events();
  ASSERT_EQ(link_errors(events_seen), std::vector<std::string>{link_lost_text});
  // After the worker has ended, the event channel is closed.
  EXPECT_EQ(events.try_recv().error(), RecvError::Closed);

  std::this_thread::sleep_for(30ms);
  std::vector<Bytes> meters, cycle;
  int tx_state_polls = 0;
  for (const auto& b : radio->bodies()) {
    if (is_rx_meter(b) || is_tx_meter(b)) meters.push_back(b);
    if (is_cycle_item(b)) cycle.push_back(b);
    if (is_tx_state_poll(b)) ++tx_state_polls;
  }
  // Expects (window - 1) / period polls, plus or minus one: 2499 / 120 gives 20 meter polls,
  // accepting 19 to 21.
  auto near = [](std::size_t count, int window_ms, int period_ms) {
    const int expected = (window_ms - 1) / period_ms;
    return static_cast<int>(count) >= expected - 1 && static_cast<int>(count) <= expected + 1;
  };
  EXPECT_PRED3(near, meters.size(), 2500, c.meter_ms);
  EXPECT_PRED3(near, static_cast<std::size_t>(tx_state_polls), 2500, c.tx_state_ms);
  EXPECT_PRED3(near, cycle.size(), 2500, c.cycle_ms);

  // Receive meters alternate 15 01 then 15 02, starting with 01.
  for (std::size_t i = 0; i < meters.size(); ++i)
    EXPECT_EQ(meters[i], (Bytes{0x15, static_cast<std::uint8_t>(i % 2 == 0 ? 0x01 : 0x02)})) << "meter poll " << i;
  // The cycle starts at its first item.
  for (std::size_t i = 0; i < cycle.size(); ++i) EXPECT_EQ(cycle[i], settings_cycle_requests[i]) << "cycle item " << i;
}

// With the scope streaming, each period is longer: 250, 400 and 800 ms against 120, 200 and 300.
INSTANTIATE_TEST_SUITE_P(Periods, RadioWorkerPolls,
                         testing::Values(PollCase{"ScopeOff", false, 120, 200, 300},
                                         PollCase{"ScopeStreaming", true, 250, 400, 800}),
                         [](const auto& info) { return info.param.name; });

TEST_F(RadioWorkerTest, SettingsCycleAsksAll22ItemsInOrderThenStartsAgain) {
  play_radio(acknowledging());
  ASSERT_NO_FATAL_FAILURE(start_worker(Options().on(fake_clock)));
  auto cycle_items = [](const std::vector<Bytes>& frames) {
    std::vector<Bytes> out;
    for (const auto& f : frames)
      if (is_cycle_item(body_of(f))) out.push_back(body_of(f));
    return out;
  };
  // 24 items is one full cycle of 22 plus two, enough to see it start over.
  ASSERT_TRUE(radio->wait_until([&](const auto& f) { return cycle_items(f).size() >= 24; }, 30s));
  stop_worker();

  const auto items = cycle_items(radio->frames());
  // Item 22 is the first item again and item 23 the second.
  for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(items[i], settings_cycle_requests[i % 22]) << "item " << i;
  EXPECT_TRUE(link_errors(drain_events()).empty());
}

// The radio reports transmitting after two settings items and receiving again
// after five transmit meters; in between the meters are the transmit set in
// turn and the settings cycle waits, then resumes at its index.
TEST_F(RadioWorkerTest, TransmittingPollsTheFourTransmitMetersAndHoldsTheCycle) {
  std::atomic<bool> transmitting{false};
  // Shared with the radio thread, which changes it from inside the script.
  std::atomic<int> phase{0};  // 0 receive, 1 transmit, 2 receive again, 3 done
  int cycle_seen = 0, tx_meters_seen = 0, cycle_after = 0;  // radio thread only
  play_radio([&](const Bytes& frame) {
    const Bytes b = body_of(frame);
    if (is_cycle_item(b)) {
      ++cycle_seen;
      // After the second settings item, the next transmit-state poll answers transmitting.
      if (phase == 0 && cycle_seen >= 2) {
        transmitting = true;
        phase = 1;
      } else if (phase == 2 && ++cycle_after >= 2) {
        phase = 3;
      }
    }
    // After the fifth transmit meter, the radio reports receiving again.
    if (is_tx_meter(b) && phase == 1 && ++tx_meters_seen >= 5) {
      transmitting = false;
      phase = 2;
    }
    // Only the transmit-state poll gets a real state; every other frame gets FB.
    if (is_tx_state_poll(b)) return from_radio({0x1C, 0x00, static_cast<std::uint8_t>(transmitting ? 1 : 0)});
    return from_radio({0xFB});
  });
  ASSERT_NO_FATAL_FAILURE(start_worker({}));
  ASSERT_TRUE(radio->wait_until([&](const auto&) { return phase == 3; }, 15s));
  stop_worker();

  const auto bodies = radio->bodies();
  // The transmit span runs from the first to the last transmit meter; no receive meter or settings
  // item may fall inside it.
  std::size_t first_tx = bodies.size(), last_tx = 0;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (!is_tx_meter(bodies[i])) continue;
    first_tx = std::min(first_tx, i);
    last_tx = i;
  }
  ASSERT_LT(first_tx, bodies.size());

  std::size_t tx_meter_count = 0, cycle_before = 0, cycle_later = 0, cycle_count = 0, rx_meter_count = 0;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const Bytes& b = bodies[i];
    const bool transmit_span = i >= first_tx && i <= last_tx;
    if (is_tx_meter(b)) {
      // Transmit meters take 11, 12, 13, 14 in turn, counted over the whole run.
      EXPECT_EQ(b[1], 0x11 + tx_meter_count % 4) << "transmit meter " << tx_meter_count;
      ++tx_meter_count;
    }
    if (is_rx_meter(b)) {
      EXPECT_FALSE(transmit_span) << "receive meter while transmitting, frame " << i;
      EXPECT_EQ(b[1], rx_meter_count % 2 == 0 ? 0x01 : 0x02) << "receive meter " << rx_meter_count;
      ++rx_meter_count;
    }
    if (is_cycle_item(b)) {
      EXPECT_FALSE(transmit_span) << "settings item while transmitting, frame " << i;
      // The settings index carries on across the transmit span instead of starting over.
      EXPECT_EQ(b, settings_cycle_requests[cycle_count % 22]) << "settings item " << cycle_count;
      ++cycle_count;
      if (i < first_tx) ++cycle_before;
      if (i > last_tx) ++cycle_later;
    }
  }
  EXPECT_GE(tx_meter_count, 5u);
  EXPECT_GE(cycle_before, 2u);
  EXPECT_GE(cycle_later, 2u);
  EXPECT_TRUE(link_errors(drain_events()).empty());
}

// Transmit on from the station switches the meters at once, before any
// transmit report (this radio never sends one).
TEST_F(RadioWorkerTest, PttOnSwitchesToTheTransmitMetersWithoutTheRadiosReport) {
  play_radio(acknowledging());
  ASSERT_NO_FATAL_FAILURE(start_worker({}));
  // Receive meters show the link is polling before the key command is sent.
  ASSERT_TRUE(radio->wait_until([](const auto& f) {
    return std::any_of(f.begin(), f.end(), [](const Bytes& x) { return is_rx_meter(body_of(x)); });
  }, 5s));
  commands.send(C::SetPtt{1});
  const Bytes keyed = to_radio({0x1C, 0x00, 0x01});
  // The meter bodies written after the first key frame.
  auto meters_after_key = [&](const std::vector<Bytes>& frames) {
    std::vector<Bytes> out;
    const auto at = std::find(frames.begin(), frames.end(), keyed);
    if (at == frames.end()) return out;
    for (auto it = at + 1; it != frames.end(); ++it)
      if (is_rx_meter(body_of(*it)) || is_tx_meter(body_of(*it))) out.push_back(body_of(*it));
    return out;
  };
  ASSERT_TRUE(radio->wait_until([&](const auto& f) { return meters_after_key(f).size() >= 3; }, 5s));
  stop_worker();
  const auto meters = meters_after_key(radio->frames());
  ASSERT_GE(meters.size(), 3u);
  // The first three meters after keying are 15 11, 15 12 and 15 13, so the switch comes at once.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(meters[i], (Bytes{0x15, static_cast<std::uint8_t>(0x11 + i)}));
}

// --- From one link to the next ------------------------------------------------

// Whether a link may leave the radio transmitting, and the transmit-off it
// owes for the link before: written as the very first frame once the radio
// is heard (here the radio speaks first, before the worker writes anything).
struct KeyedLinkCase {
  std::string name;
  // Passed as WorkerStart::radio_may_be_keyed: this link owes a transmit-off.
  bool after_a_keyed_link;
  std::vector<RadioCommand> queued;
  Bytes radio_first;  // what the radio sends before the worker starts; empty: silent
  // If false, the radio stays silent after its first frame, so the watchdog ends the link.
  bool radio_answers;  // acknowledges everything afterwards
  std::vector<Bytes> transmit_frames;  // the 1C 00 frames the worker writes, in order
  // Whether the worker's very first frame is the transmit-off.
  bool first_frame_unkeys;
  // Expected WorkerEnd::radio_may_be_keyed, which the next link would receive.
  bool leaves_radio_keyed;
};
void PrintTo(const KeyedLinkCase& c, std::ostream* os) { *os << c.name; }
class RadioWorkerKeyedLink : public RadioWorkerTest, public testing::WithParamInterface<KeyedLinkCase> {};

TEST_P(RadioWorkerKeyedLink, OwedTransmitOffGoesFirstAndTheEndSaysWhatIsOwedNext) {
  const KeyedLinkCase& c = GetParam();
  play_radio(c.radio_answers ? acknowledging() : ScriptedRadio::Script{});
  // Written to the master before the worker starts, so the worker hears it at its first read.
  if (!c.radio_first.empty()) pty.write(c.radio_first);
  Options options = Options().on(fake_clock).queue(c.queued);
  if (c.after_a_keyed_link) options.after_a_keyed_link();
  ASSERT_NO_FATAL_FAILURE(start_worker(options));
  // An answering radio never triggers the watchdog, so Quit ends these links after six frames.
  if (c.radio_answers) {
    // Some polls answered, then the link is closed.
    ASSERT_TRUE(radio->wait_until([](const auto& f) { return f.size() >= 6; }, 5s));
    commands.send(C::Quit{});
  }
  ASSERT_TRUE(worker_ends_within(30s));  // a silent radio: the watchdog ends it

  // Only 3-byte 1C 00 bodies count, so transmit-state polls are left out.
  auto transmit_frames = [](const std::vector<Bytes>& frames) {
    std::vector<Bytes> out;
    for (const Bytes& f : frames)
      if (const Bytes b = body_of(f); b.size() == 3 && b[0] == 0x1C && b[1] == 0x00) out.push_back(f);
    return out;
  };
  // The closing frame may still be on its way to the radio.
  radio->wait_until([&](const auto& f) { return transmit_frames(f) == c.transmit_frames; }, 2s);
  const auto frames = radio->frames();
  ASSERT_FALSE(frames.empty());
  // Compares the very first frame written with a transmit-off.
  EXPECT_EQ(frames.front() == to_radio({0x1C, 0x00, 0x00}), c.first_frame_unkeys);
  EXPECT_EQ(transmit_frames(frames), c.transmit_frames);
  EXPECT_EQ(worker_end().radio_may_be_keyed, c.leaves_radio_keyed);
}

const Bytes transmit_on = to_radio({0x1C, 0x00, 0x01});
const Bytes transmit_off = to_radio({0x1C, 0x00, 0x00});
// An owed transmit-off goes first once the radio is heard and is then no longer owed. A radio
// never heard gets the transmit-off later, not first, and it stays owed. A link that keyed, or
// that heard a transmit report, and then lost a silent radio ends with a transmit-off and still
// leaves it owed. Keying and unkeying then quitting owes nothing.
const KeyedLinkCase keyed_link_cases[] = {
    {"OwedOffFirstOnceHeard", true, {}, from_radio({0xFB}), true, {transmit_off}, true, false},
    {"NothingOwedNothingSent", false, {}, from_radio({0xFB}), true, {}, false, false},
    {"OwedAndNeverHeardStaysOwed", true, {}, {}, false, {transmit_off}, false, true},
    {"KeyedThenLost", false, {C::SetPtt{1}}, {}, false, {transmit_on, transmit_off}, false, true},
    {"ReportedTransmittingThenLost", false, {}, from_radio({0x1C, 0x00, 0x01}), false, {transmit_off}, false,
     true},
    {"KeyedAndUnkeyedThenClosed", false, {C::SetPtt{1}, C::SetPtt{0}}, from_radio({0xFB}), true,
     {transmit_on, transmit_off}, false, false},
};
INSTANTIATE_TEST_SUITE_P(Links, RadioWorkerKeyedLink, testing::ValuesIn(keyed_link_cases),
                         [](const auto& info) { return info.param.name; });

// --- Watchdog and power-on phase -------------------------------------------

TEST_F(RadioWorkerTest, SilentRadioIsReportedLostAfter2500MsOfRealTime) {
  // A real clock here, so the 150 ms start pause and the 2500 ms watchdog are real time.
  play_radio();
  const auto before = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(start_worker({}));
  ASSERT_TRUE(worker_ends_within(15s));
  const auto took = std::chrono::duration_cast<Ms>(std::chrono::steady_clock::now() - before);

  EXPECT_GE(took, 150ms + 2500ms);
  EXPECT_LT(took, 10s);
  const auto seen = drain_events();
  // The lost-link error is the only event a silent radio produces.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(link_errors(seen), std::vector<std::string>{link_lost_text});
  // Sending the error asks for at least one repaint.
  EXPECT_GE(repaints(), 1);
}

TEST_F(RadioWorkerTest, AfterPowerOnASilentRadioIsReportedLostAbout7500MsLater) {
  play_radio();
  ASSERT_NO_FATAL_FAILURE(start_worker(Options().on(fake_clock).queue({C::SetPower{1}})));
  ASSERT_TRUE(worker_ends_within(30s));

  // 5000 ms of power-on phase plus the 2500 ms watchdog.
  EXPECT_GE(worker_elapsed(), 7500ms);
  EXPECT_LT(worker_elapsed(), 7520ms);
  EXPECT_EQ(link_errors(drain_events()), std::vector<std::string>{link_lost_text});

  // No poll during the 5 s phase: only the 2.5 s after it carry meter polls.
  std::this_thread::sleep_for(30ms);
  const auto frames = radio->frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0], power_on_block());
  ASSERT_GE(frames.size(), 2u);
  // Meter polling starts only after the phase, so the frame after the power-on block is a 15 01
  // meter poll.
  EXPECT_EQ(body_of(frames[1]), (Bytes{0x15, 0x01}));
  const auto meters = std::count_if(frames.begin(), frames.end(), [](const Bytes& f) {
    return is_rx_meter(body_of(f));
  });
  // About 2500 / 120 meter polls fit after the phase, about 20, so 19 to 22 are accepted.
  EXPECT_GE(meters, 19);
  EXPECT_LE(meters, 22);
}

TEST_F(RadioWorkerTest, RadioAnsweringDuringThePowerOnPhaseEndsItEarly) {
  play_radio([](const Bytes& frame) {
    // 157 bytes is the size of the power-on block, so only that frame gets FB.
    return frame.size() == 157 ? from_radio({0xFB}) : Bytes{};  // answers the power-on block only
  });
  ASSERT_NO_FATAL_FAILURE(start_worker(Options().on(fake_clock).queue({C::SetPower{1}})));
  ASSERT_TRUE(worker_ends_within(30s));

  // The watchdog counts from the answer, well before the phase's 5 s are up.
  EXPECT_GE(worker_elapsed(), 350ms + 2500ms);
  EXPECT_LT(worker_elapsed(), 5000ms + 2500ms);
  EXPECT_EQ(link_errors(drain_events()), std::vector<std::string>{link_lost_text});
}

// --- Serial errors ----------------------------------------------------------

std::string serial_lost_text(int err) { return "Liaison série perdue : " + std::system_category().message(err); }

TEST_F(RadioWorkerTest, ClosedLineEndsTheWorkerWithTheSystemsText) {
  ASSERT_NO_FATAL_FAILURE(start_worker({}));
  EXPECT_FALSE(pty.read_for(400ms).empty());  // polls arrive: the link runs
  // The worker's next read on the slave side fails with EIO.
  pty.close_master();
  ASSERT_TRUE(worker_ends_within(5s));
  EXPECT_EQ(link_errors(drain_events()), std::vector<std::string>{serial_lost_text(EIO)});
}

struct SerialErrorCase {
  std::string name;
  std::vector<RadioCommand> queued;
  // Worker time at which the serial error ends it.
  Ms ends_after;
};
void PrintTo(const SerialErrorCase& c, std::ostream* os) { *os << c.name; }
class RadioWorkerSerialError : public RadioWorkerTest, public testing::WithParamInterface<SerialErrorCase> {};

TEST_P(RadioWorkerSerialError, ReadErrorsEndTheWorkerExceptDuringThePowerOnPhase) {
  const SerialErrorCase& c = GetParam();
  // The master is closed as soon as the port is open, so every read fails from the start.
  ASSERT_NO_FATAL_FAILURE(start_worker(Options().on(fake_clock).queue(c.queued).with_line_closed()));
  ASSERT_TRUE(worker_ends_within(30s));

  EXPECT_GE(worker_elapsed(), c.ends_after);
  // Running ends at once; after power-on the read errors are ignored until the 5000 ms phase ends.
  EXPECT_LT(worker_elapsed(), c.ends_after + 20ms);
  EXPECT_EQ(link_errors(drain_events()), std::vector<std::string>{serial_lost_text(EIO)});
}

INSTANTIATE_TEST_SUITE_P(Phases, RadioWorkerSerialError,
                         testing::Values(SerialErrorCase{"Running", {}, 0ms},
                                         SerialErrorCase{"AfterPowerOn", {C::SetPower{1}}, 5000ms}),
                         [](const auto& info) { return info.param.name; });

// --- Replies ----------------------------------------------------------------

TEST_F(RadioWorkerTest, ScopePiecesGiveOneWaveformOf475Levels) {
  Bytes expected_levels;
  // Piece 01: centre 14.1 MHz, half-span 25 kHz, no level data.
  pty.write(from_radio({0x27, 0x00, 0x00, 0x01, 0x11, 0x00, 0x00, 0x00, 0x10, 0x14, 0x00, 0x00, 0x50, 0x02, 0x00,
                        0x00, 0x00}));
  // Piece numbers 02 to 11 for the ten level pieces that follow piece 01.
  const std::uint8_t sequences[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10, 0x11};
  for (std::uint8_t seq : sequences) {
    Bytes body = {0x27, 0x00, 0x00, seq, 0x11};
    // Nine pieces of 50 and a last of 25 give 475 levels.
    const std::size_t count = seq == 0x11 ? 25 : 50;
    for (std::size_t i = 0; i < count; ++i) {
      // (size * 7) % 0xA1 keeps every level at or below 0xA0, so no level equals FD or FE.
      const auto level = static_cast<std::uint8_t>((expected_levels.size() * 7) % 0xA1);
      body.push_back(level);
      expected_levels.push_back(level);
    }
    pty.write(from_radio(body));
  }
  ASSERT_EQ(expected_levels.size(), 475u);
  // The script starts after the pieces are already in the line, so the worker reads them first.
  play_radio(acknowledging());
  ASSERT_NO_FATAL_FAILURE(start_worker({}));

  std::vector<RadioEvent> seen;
  const RadioEvent::ScopeLine* line = nullptr;
  const auto until = std::chrono::steady_clock::now() + 5s;
  // Collects events until the first ScopeLine, up to 5 s.
  while (!line && std::chrono::steady_clock::now() < until) {
    if (auto e = next_event_for(100ms)) {
      seen.push_back(std::move(*e));
      line = seen.back().get_if<RadioEvent::ScopeLine>();
    }
  }
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->levels, expected_levels);
  const auto lines = std::count_if(seen.begin(), seen.end(), [](const RadioEvent& e) {
    return e.get_if<RadioEvent::ScopeLine>() != nullptr;
  });
  // All eleven pieces together make exactly one line.
  EXPECT_EQ(lines, 1);
  const auto span = std::find_if(seen.begin(), seen.end(), [](const RadioEvent& e) {
    return e.get_if<RadioEvent::ScopeSpan>() != nullptr;
  });
  ASSERT_NE(span, seen.end());
  // The 25 kHz half-span of piece 01 is reported as a span of 50'000.
  EXPECT_EQ(span->get_if<RadioEvent::ScopeSpan>()->span, 50'000u);

  commands.send(C::Quit{});
  ASSERT_TRUE(worker_ends_within(5s));
  // Counted once the worker has ended: it asks for the repaint just after the send.
  EXPECT_GE(repaints(), static_cast<int>(seen.size()));
}

struct RangeCase {
  std::string name;
  std::uint8_t civ_address;
  // Frequency events expected in order.
  std::vector<std::uint64_t> reported;
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }
class RadioWorkerFrequencyRange : public RadioWorkerTest, public testing::WithParamInterface<RangeCase> {};

// The worker knows the model only by its address; VHF reports count for the
// models that have VHF.
TEST_P(RadioWorkerFrequencyRange, FrequencyReportsAreTakenWithinTheModelsRange) {
  const RangeCase& c = GetParam();
  // Sent from the radio at the case's address, before the worker starts.
  pty.write(from_radio({0x00, 0x00, 0x00, 0x50, 0x45, 0x01}, c.civ_address));  // 145.5 MHz
  pty.write(from_radio({0x00, 0x00, 0x00, 0x10, 0x07, 0x00}, c.civ_address));  // 7.1 MHz
  ASSERT_NO_FATAL_FAILURE(start_worker(Options().address(c.civ_address)));

  std::vector<std::uint64_t> frequencies;
  const auto until = std::chrono::steady_clock::now() + 5s;
  // Stops at the 7.1 MHz report, which every model accepts; the 145.5 MHz report appears only
  // where the model's range admits it.
  while ((frequencies.empty() || frequencies.back() != 7'100'000) && std::chrono::steady_clock::now() < until) {
    if (auto e = next_event_for(100ms))
      if (const auto* f = e->get_if<RadioEvent::Frequency>()) frequencies.push_back(f->hz);
  }
  EXPECT_EQ(frequencies, c.reported);
  commands.send(C::Quit{});
  ASSERT_TRUE(worker_ends_within(5s));
}

INSTANTIATE_TEST_SUITE_P(Models, RadioWorkerFrequencyRange,
                         testing::Values(RangeCase{"Ic7300", 0x94, {7'100'000}},
                                         RangeCase{"Ic705", 0xA4, {145'500'000, 7'100'000}}),
                         [](const auto& info) { return info.param.name; });

// --- Proxy --------------------------------------------------------------------

TEST_F(RadioWorkerTest, MissingProxyPortIsReportedAndTheLinkRunsOn) {
  play_radio(acknowledging());
  testing::internal::CaptureStderr();
  // A path that does not exist, so opening the proxy port fails with ENOENT.
  ASSERT_NO_FATAL_FAILURE(start_worker(Options().proxy("/dev/station-test-no-such-port")));
  // The link still carries commands after the proxy failed.
  commands.send(C::SetFrequency{7'100'000});
  const Bytes set_frequency = to_radio({0x05, 0x00, 0x00, 0x10, 0x07, 0x00});
  const bool written = radio->wait_until(
      [&](const auto& f) { return std::find(f.begin(), f.end(), set_frequency) != f.end(); }, 5s);
  commands.send(C::Quit{});
  const bool ended = worker_ends_within(5s);
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_TRUE(written);
  EXPECT_TRUE(ended);
  // The proxy's failure appears on stderr with the system's ENOENT text.
  EXPECT_NE(err.find("Erreur d'ouverture du port proxy virtuel: " + std::system_category().message(ENOENT) + "\n"),
            std::string::npos)
      << err;
  // A proxy that fails to open raises no link error.
  EXPECT_TRUE(link_errors(drain_events()).empty());
}

TEST_F(RadioWorkerTest, ProxyAnswersFromTheRadiosReportsAndForwardsItsPtt) {
  PtyPair proxy_pty;
  play_radio(acknowledging());
  // Played before the worker starts; the worker reads it and passes it on to the proxy.
  pty.write(from_radio({0x00, 0x00, 0x00, 0x10, 0x07, 0x00}));  // transceive report: 7.1 MHz
  ASSERT_NO_FATAL_FAILURE(start_worker(Options().proxy(proxy_pty.port_name)));

  // The proxy hears the radio's report too and answers a 03 request with it.
  const Bytes request = to_radio({0x03});
  const Bytes answer = from_radio({0x03, 0x00, 0x00, 0x10, 0x07, 0x00});
  bool answered = false;
  const auto until = std::chrono::steady_clock::now() + 5s;
  // Repeats the request every 100 ms until the proxy has taken the report, or 5 s pass.
  while (!answered && std::chrono::steady_clock::now() < until) {
    proxy_pty.write(request);
    const Bytes got = proxy_pty.read_for(100ms);
    // Searched for rather than compared, since one read may carry more than the answer.
    answered = std::search(got.begin(), got.end(), answer.begin(), answer.end()) != got.end();
  }
  EXPECT_TRUE(answered);

  // Its transmit command reaches the radio through the worker.
  proxy_pty.write(to_radio({0x1C, 0x00, 0x01}));
  // The proxy's key frame reaches the radio byte for byte as the worker writes it.
  const Bytes ptt_on = to_radio({0x1C, 0x00, 0x01});
  EXPECT_TRUE(radio->wait_until([&](const auto& f) { return std::find(f.begin(), f.end(), ptt_on) != f.end(); }, 5s));

  stop_worker();
  EXPECT_TRUE(link_errors(drain_events()).empty());
}

// A program that keys the radio through the virtual port and closes it at
// once: the radio is back on receive within a second, the link running on.
TEST_F(RadioWorkerTest, ProxyClientThatLeavesKeyedIsUnkeyedAtTheRadio) {
  VirtualCable cable;
  play_radio(acknowledging());
  testing::internal::CaptureStderr();
  ASSERT_NO_FATAL_FAILURE(start_worker(Options().proxy(cable.proxy_end)));
  // A first frame shows the worker is running, and with it the proxy.
  ASSERT_TRUE(radio->wait_until([](const auto& f) { return !f.empty(); }, 5s));  // the proxy is up by now

  // O_NOCTTY keeps the pty from becoming the test process's controlling terminal.
  const int client = ::open(cable.client_end.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(client, 0);
  const Bytes key = to_radio({0x1C, 0x00, 0x01});
  ASSERT_EQ(::write(client, key.data(), key.size()), static_cast<ssize_t>(key.size()));
  ::close(client);
  const auto closed = std::chrono::steady_clock::now();
  const Bytes unkey = to_radio({0x1C, 0x00, 0x00});
  const bool unkeyed = radio->wait_until(
      [&](const auto& f) {
        const auto keyed = std::find(f.begin(), f.end(), key);
        // The transmit-off must come after the key frame, not merely anywhere.
        return keyed != f.end() && std::find(keyed, f.end(), unkey) != f.end();
      },
      5s);
  const auto took = std::chrono::steady_clock::now() - closed;
  EXPECT_TRUE(unkeyed);
  // Counted from the close to the moment the transmit-off was seen.
  EXPECT_LT(took, 1s);

  stop_worker();
  const std::string err = testing::internal::GetCapturedStderr();
  // The proxy reports the client's departure on stderr, but the link itself raises no error.
  EXPECT_NE(err.find(proxy_client_gone_text), std::string::npos) << err;
  EXPECT_TRUE(link_errors(drain_events()).empty());
}

}  // namespace
