// The link against the real radio worker and a radio played on a pseudo-terminal.
#include "gui/app/link.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <span>
#include <system_error>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "comm/civ.hpp"
#include "comm/radio_worker.hpp"
#include "gui/app/link_support.hpp"
#include "gui/app/tuning.hpp"
#include "platform/serial_port.hpp"
#include "support/pty_pair.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;

Instant steady_now() { return system_clock().now(); }

template <class Tail>
Bytes cat(Bytes head, const Tail& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

class LinkWithRadio : public ::testing::Test {
 protected:
  LinkWithRadio() {
    ::testing::internal::CaptureStdout();  // the start-up size correction line
    app = build_app();
    ::testing::internal::GetCapturedStdout();
    app.port_name = pty.port_name;
    app.baud_rate = 115200;
    app.selected_radio = RadioModel::Ic7300;
    link.repaint = repaint;
  }

  // Runs the frame's link steps every 5 ms until `done` holds.
  bool frames_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const Instant until = steady_now() + timeout;
    while (steady_now() < until) {
      run_link_steps(app, link, steady_now());
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // Connected to the radio, its first answer drained and the whole-state push
  // written out.
  void connect_and_sync() {
    ASSERT_TRUE(connect_radio(app, link));
    ASSERT_TRUE(frames_until([&] { return app.synced; }, 5s));
    ASSERT_TRUE(radio.wait_until([&] { return command_bodies(radio).size() >= 32; }, 5s));
  }

  TempDir dir;
  PtyPair pty;
  ScriptedRadio radio{pty.master_fd()};
  App app;
  std::shared_ptr<RecordingRepaint> repaint = std::make_shared<RecordingRepaint>();
  LinkContext link;
};

TEST_F(LinkWithRadio, PortThatDoesNotExistLeavesTheLinkDown) {
  app.port_name = (dir.path() / "ttyUSB-absent").string();

  const auto direct = connect_radio(app, link);
  ASSERT_FALSE(direct);
  EXPECT_THAT(direct.error(), StartsWith("Erreur d'ouverture: "));
  EXPECT_GT(direct.error().size(), std::string("Erreur d'ouverture: ").size());
  EXPECT_FALSE(app.connected);
  EXPECT_FALSE(app.radio_worker_thread.running());

  ::testing::internal::CaptureStderr();
  connect_clicked(app, link);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Erreur : " + direct.error() + "\n");
  EXPECT_FALSE(app.connected);

  // The channel ends left behind have nothing at their far ends.
  run_link_steps(app, link, steady_now());
  set_frequency(app, 7'000'000);
  run_link_steps(app, link, steady_now() + 1s);
  EXPECT_FALSE(app.connected);
  EXPECT_FALSE(app.synced);
  EXPECT_EQ(repaint->now_count(), 0);
}

TEST_F(LinkWithRadio, FirstMeterReadingPushesTheWholeStateInOrderThenApplies) {
  app.frequency_a = 7'074'000, app.mode_a = mode_code::lsb, app.filter_a = 2, app.is_data_mode_a = true;
  app.frequency_b = 14'200'000, app.mode_b = mode_code::cw, app.filter_b = 3, app.is_data_mode_b = false;
  app.active_vfo = 1;
  app.frequency = app.frequency_b, app.mode = app.mode_b, app.filter = app.filter_b, app.is_data_mode = false;
  app.last_sent_frequency = app.frequency;
  app.split_active = true;
  app.af_gain = 11, app.rf_gain = 22, app.squelch = 33, app.mic_gain = 44, app.rf_power = 55;
  app.comp_level = 66, app.monitor_level = 77, app.preamp = 2, app.attenuator = true, app.agc = 3;
  app.tuner = true, app.noise_blanker = true, app.noise_reduction = false;
  app.noise_blanker_level = 88, app.noise_reduction_level = 99;
  app.scope_enabled = true, app.scope_span = 10'000, app.usb_rx_level = 101, app.usb_tx_level = 102;
  app.show_config_window = true;
  radio.set_script(answer_meter_polls({0x15, 0x02, 0x45}));

  ASSERT_TRUE(connect_radio(app, link));
  EXPECT_TRUE(app.connected);
  EXPECT_FALSE(app.synced);
  EXPECT_FALSE(app.show_config_window);

  ASSERT_TRUE(frames_until([&] { return app.synced; }, 5s));
  EXPECT_EQ(app.meter_s, 45);  // applied in the drain that pushed
  EXPECT_EQ(app.reconnect_attempts, 0u);

  auto level = [](Bytes head, std::uint8_t v) { return cat(std::move(head), encode_level(v)); };
  const std::vector<Bytes> expected = {
      {0x07, 0x00},
      cat({0x05}, encode_bcd_frequency(7'074'000)),
      {0x06, 0x00, 0x02},
      {0x1A, 0x06, 0x01, 0x02},
      {0x07, 0x01},
      cat({0x05}, encode_bcd_frequency(14'200'000)),
      {0x06, 0x03, 0x03},
      {0x1A, 0x06, 0x00, 0x00},
      {0x07, 0x01},
      {0x0F, 0x01},
      level({0x14, 0x01}, 11),
      level({0x14, 0x02}, 22),
      level({0x14, 0x03}, 33),
      level({0x14, 0x0B}, 44),
      level({0x14, 0x0A}, 55),
      level({0x14, 0x0E}, 66),
      level({0x14, 0x15}, 77),
      {0x16, 0x02, 0x02},
      {0x11, 0x20},
      {0x16, 0x12, 0x03},
      {0x1C, 0x01, 0x01},
      {0x16, 0x22, 0x01},
      {0x16, 0x40, 0x00},
      level({0x14, 0x12}, 88),
      level({0x14, 0x06}, 99),
      {0x27, 0x10, 0x01},
      {0x27, 0x11, 0x01},
      {0x27, 0x14, 0x00, 0x00},
      cat({0x27, 0x15, 0x00}, encode_scope_half_span(10'000)),
      level({0x1A, 0x05, 0x00, 0x60}, 101),
      level({0x1A, 0x05, 0x00, 0x65}, 102),
      {0x1C, 0x00, 0x00},
  };
  ASSERT_TRUE(radio.wait_until([&] { return command_bodies(radio).size() >= expected.size(); }, 5s));
  // A few more frames: after the push the throttle has nothing to send.
  frames_until([] { return false; }, 150ms);
  EXPECT_THAT(command_bodies(radio), ElementsAreArray(expected));
  EXPECT_GE(repaint->now_count(), 1);
}

TEST_F(LinkWithRadio, SettingReportsWaitOutTheHoldOffWhileMetersDoNot) {
  radio.set_script(answer_meter_polls({0x15, 0x01, 0x00}));  // a meter the station ignores
  connect_and_sync();

  set_frequency(app, 7'100'000);
  const Instant changed = app.last_local_change;
  // A transceive frequency report with a meter reading behind it: events
  // arrive in frame order, so once the meter is in, the report was drained.
  // The meter's one data byte is BCD: 0x21 reads 21.
  auto report_then_drain_at = [&](std::uint64_t hz, std::uint8_t marker, Instant now) {
    const unsigned reading = bcd_value(marker);
    radio.send(cat(from_radio(cat(Bytes{0x00}, encode_bcd_frequency(hz))), from_radio({0x15, 0x02, marker})));
    const Instant until = steady_now() + 3s;
    while (app.meter_s != reading && steady_now() < until) {
      run_link_steps(app, link, now);
      std::this_thread::sleep_for(5ms);
    }
    return app.meter_s == reading;
  };

  ASSERT_TRUE(report_then_drain_at(7'150'000, 0x21, changed + 300ms));
  EXPECT_EQ(app.frequency, 7'100'000u);
  EXPECT_EQ(app.frequency_a, 7'100'000u);

  ASSERT_TRUE(report_then_drain_at(7'170'000, 0x22, changed + 500ms));
  EXPECT_EQ(app.frequency, 7'170'000u);
  EXPECT_EQ(app.frequency_a, 7'170'000u);
  EXPECT_EQ(app.frequency_text, "7.170000");
}

TEST_F(LinkWithRadio, DisconnectWhileTransmittingGetsTransmitOffOutBeforeTheWorkerEnds) {
  radio.set_script(answer_meter_polls({0x15, 0x01, 0x00}));
  connect_and_sync();
  const std::size_t pushed = command_bodies(radio).size();
  app.is_transmitting = true;  // keyed from the panel

  disconnect_clicked(app);
  EXPECT_FALSE(app.is_transmitting);
  EXPECT_FALSE(app.connected);
  EXPECT_FALSE(app.synced);
  EXPECT_FALSE(app.command_sender);
  EXPECT_FALSE(app.event_receiver);
  EXPECT_FALSE(app.radio_worker_thread.running());

  ASSERT_TRUE(radio.wait_until([&] { return command_bodies(radio).size() > pushed; }, 2s));
  const auto commands = command_bodies(radio);
  EXPECT_EQ(commands.size(), pushed + 1);
  EXPECT_EQ(commands.back(), (Bytes{0x1C, 0x00, 0x00}));
  // The worker has ended: nothing more reaches the radio.
  const std::size_t frames = radio.frames().size();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(radio.frames().size(), frames);
}

TEST_F(LinkWithRadio, ExitWhileTransmittingReturnsTheRadioToReceiveThenSaves) {
  radio.set_script(answer_meter_polls({0x15, 0x01, 0x00}));
  connect_and_sync();
  const std::size_t pushed = command_bodies(radio).size();
  app.is_transmitting = true;
  app.af_gain = 42;

  on_exit(app);
  // The worker was joined before the save ran, and it wrote transmit-off first.
  EXPECT_FALSE(app.radio_worker_thread.running());
  ASSERT_TRUE(radio.wait_until([&] { return command_bodies(radio).size() > pushed; }, 2s));
  EXPECT_EQ(command_bodies(radio).back(), (Bytes{0x1C, 0x00, 0x00}));
  EXPECT_EQ(load_settings().at("af_gain"), "42");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "waterfall_history.bin"));
}

TEST_F(LinkWithRadio, PowerOffReachesTheRadioBeforeTheLinkCloses) {
  radio.set_script(answer_meter_polls({0x15, 0x01, 0x00}));
  connect_and_sync();
  power_off_clicked(app);
  EXPECT_FALSE(app.connected);
  ASSERT_TRUE(radio.wait_until([&] { return command_bodies(radio).back() == Bytes{0x18, 0x00}; }, 2s));
}

// Keyed, then disconnected (or the program left) behind a burst of queued
// commands, as a gains slider drag leaves: transmit-off reaches the radio
// whatever was queued in front of it.
TEST_F(LinkWithRadio, DisconnectOrExitBehindQueuedCommandsStillUnkeysTheRadio) {
  radio.set_script(answer_meter_polls({0x15, 0x01, 0x00}));
  connect_and_sync();
  struct Case {
    int queued;
    bool exit;  // the program's exit rather than the button
  };
  for (const Case c : {Case{4, false}, Case{6, false}, Case{10, false}, Case{10, true}}) {
    const int queued = c.queued;
    SCOPED_TRACE(testing::Message() << queued << (c.exit ? " then exit" : " then disconnect"));
    if (!app.connected) connect_and_sync();
    app.is_transmitting = true;
    send_command(app, RadioCommand::SetPtt{1});
    const Bytes keyed = to_radio({0x1C, 0x00, 0x01});
    const std::size_t before = radio.frames().size();
    ASSERT_TRUE(radio.wait_until(
        [&] {
          const auto f = radio.frames();
          return std::find(f.begin() + static_cast<std::ptrdiff_t>(before), f.end(), keyed) != f.end();
        },
        2s));
    for (int i = 0; i < queued; ++i) send_command(app, RadioCommand::SetAfGain{static_cast<std::uint8_t>(i)});

    if (c.exit)
      on_exit(app);
    else
      disconnect_clicked(app);
    EXPECT_FALSE(app.radio_worker_thread.running());
    EXPECT_TRUE(radio.wait_until([&] { return command_bodies(radio).back() == Bytes{0x1C, 0x00, 0x00}; }, 2s))
        << "last command: " << ::testing::PrintToString(command_bodies(radio).back());
  }
}

// A radio keyed when the link comes up (it says so when asked), disconnected
// at once while the 30-command push is still queued: it ends unkeyed.
TEST_F(LinkWithRadio, DisconnectWithThePushInFlightUnkeysAReportedTransmitter) {
  std::atomic<bool> keyed{true};
  radio.set_script([&](const Bytes& frame) -> Bytes {
    const Bytes body = body_of(frame);
    if (body == Bytes{0x1C, 0x00}) return from_radio({0x1C, 0x00, static_cast<std::uint8_t>(keyed ? 1 : 0)});
    if (body.size() == 3 && body[0] == 0x1C && body[1] == 0x00) keyed = body[2] == 0x01;
    return {};
  });
  ASSERT_TRUE(connect_radio(app, link));
  ASSERT_TRUE(frames_until([&] { return app.synced; }, 5s));
  disconnect_clicked(app);
  EXPECT_TRUE(radio.wait_until([&] { return !keyed; }, 2s));
  EXPECT_EQ(command_bodies(radio).back(), (Bytes{0x1C, 0x00, 0x00}));
  EXPECT_LT(command_bodies(radio).size(), 30u) << "the push was cut short";
}

// A radio with two VFOs that reports what its selected VFO holds, both when
// asked and on its own when the selection changes.
class TwoVfoRadio {
 public:
  TwoVfoRadio(std::uint64_t a, std::uint64_t b, int selected) : hz_{a, b}, selected_(selected) {}

  ScriptedRadio::Script script() {
    return [this](const Bytes& frame) -> Bytes {
      const Bytes body = body_of(frame);
      if (body.empty()) return {};
      auto report = [&](std::uint8_t command) {
        return from_radio(cat(Bytes{command}, encode_bcd_frequency(hz_[selected_].load())));
      };
      switch (body[0]) {
        case 0x03: return report(0x03);
        case 0x05:
          if (body.size() == 6) hz_[selected_] = decode_bcd_frequency(std::span<const std::uint8_t, 5>(&body[1], 5));
          return from_radio({0xFB});
        case 0x07:
          if (body.size() == 1) return from_radio({0x07, static_cast<std::uint8_t>(selected_.load())});
          if (body[1] <= 0x01) {
            selected_ = body[1];
            return cat(from_radio({0xFB}), report(0x00));  // transceive: the newly selected VFO
          }
          return from_radio({0xFB});
        case 0x15: return from_radio({0x15, body.size() > 1 ? body[1] : std::uint8_t{0x02}, 0x10});
        default: return from_radio({0xFB});
      }
    };
  }
  std::uint64_t hz(int vfo) const { return hz_[vfo]; }
  int selected() const { return selected_; }

 private:
  std::atomic<std::uint64_t> hz_[2];
  std::atomic<int> selected_;
};

// The connection's push selects B and back while the polls run on; nothing
// the radio says meanwhile may land in VFO A: the station's state wins.
TEST_F(LinkWithRadio, ConnectionBringsBothVfosToTheStationsStateAndAIsNeverOverwritten) {
  TwoVfoRadio two(3'500'000, 21'000'000, 1);  // left on B, both elsewhere
  radio.set_script(two.script());
  app.frequency_a = app.frequency = app.last_sent_frequency = 7'074'000;
  app.frequency_b = 14'074'500;
  app.active_vfo = 0;
  app.last_local_change = steady_now() - 10s;  // long after start: no change of the operator's is fresh

  ASSERT_TRUE(connect_radio(app, link));
  std::vector<std::uint64_t> seen_a;
  frames_until(
      [&] {
        seen_a.push_back(app.frequency_a);
        return false;
      },
      2s);
  EXPECT_TRUE(app.synced);
  EXPECT_THAT(seen_a, ::testing::Each(7'074'000u));
  EXPECT_EQ(app.frequency, 7'074'000u);
  EXPECT_EQ(app.frequency_b, 14'074'500u);
  EXPECT_EQ(app.active_vfo, 0);
  EXPECT_EQ(two.hz(0), 7'074'000u);
  EXPECT_EQ(two.hz(1), 14'074'500u);
  EXPECT_EQ(two.selected(), 0);
}

// The worker's link error counts even when it comes just after a local
// change: the hold-off protects settings, never the link's state.
TEST_F(LinkWithRadio, LinkErrorWithinTheHoldOffStillClosesTheLink) {
  radio.set_script(answer_meter_polls({0x15, 0x01, 0x00}));
  connect_and_sync();
  radio.set_script({});  // falls silent
  set_frequency(app, 7'100'000);
  const Instant changed = app.last_local_change;
  const Instant until = steady_now() + 10s;
  while (app.connected && steady_now() < until) {
    run_link_steps(app, link, changed + 100ms);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(app.connected);
  EXPECT_FALSE(app.radio_worker_thread.running());
  EXPECT_EQ(app.status_text, link_lost_text);
}

// Real time: the worker's 5 s power-on phase, its 2.5 s watchdog, then 1.5 s.
TEST_F(LinkWithRadio, PowerOnASilentRadioReconnectsAndPushesOnItsFirstAnswer) {
  const Instant clicked = steady_now();
  power_on_clicked(app, link);
  ASSERT_TRUE(app.connected);
  EXPECT_EQ(app.reconnect_attempts, 2u);
  ASSERT_TRUE(radio.wait_until(
      [&] {
        const auto f = radio.frames();
        return std::find(f.begin(), f.end(), power_on_block()) != f.end();
      },
      2s));

  Instant lost{};
  ASSERT_TRUE(frames_until(
      [&] {
        if (app.status_text != reconnect_pending_text) return false;
        lost = *app.reconnect_deadline - 1500ms;
        return true;
      },
      15s));
  EXPECT_GE(lost - clicked, 5s);  // not before the power-on phase is over
  EXPECT_FALSE(app.connected);
  EXPECT_FALSE(app.radio_worker_thread.running());
  EXPECT_EQ(app.reconnect_attempts, 1u);
  EXPECT_FALSE(app.synced);
  EXPECT_TRUE(command_bodies(radio).empty());  // no push without an answer

  // The radio is back.
  radio.set_script(answer_meter_polls({0x15, 0x02, 0x30}));
  const Instant deadline = *app.reconnect_deadline;
  repaint->clear();
  Instant reconnected{};
  ASSERT_TRUE(frames_until(
      [&] {
        if (!app.connected) return false;
        reconnected = steady_now();
        return true;
      },
      5s));
  EXPECT_GE(reconnected, deadline);
  EXPECT_FALSE(app.reconnect_deadline);
  const auto delays = repaint->delays();
  EXPECT_NE(std::find(delays.begin(), delays.end(), 100ms), delays.end());

  ASSERT_TRUE(frames_until([&] { return app.synced; }, 5s));
  EXPECT_EQ(app.reconnect_attempts, 0u);
  EXPECT_EQ(app.meter_s, 30);
  ASSERT_TRUE(radio.wait_until([&] { return command_bodies(radio).size() >= 32; }, 5s));
  const auto commands = command_bodies(radio);
  EXPECT_EQ(commands.front(), (Bytes{0x07, 0x00}));
  EXPECT_EQ(commands.back(), (Bytes{0x1C, 0x00, 0x00}));
}

// The reconnect cases on a worker whose clock runs ahead: its watchdog fires
// after 2.5 s of its own time, which passes faster than real time.
class ReconnectOnFastWorker : public LinkWithRadio {
 protected:
  ReconnectOnFastWorker() { link.worker_clock = &worker_clock; }

  // Frames until the link is lost and a reconnect is due.
  bool until_reconnect_pending() {
    app.status_text.clear();
    return frames_until([&] { return app.status_text == reconnect_pending_text; }, 15s);
  }

  FakeClock worker_clock;
};

TEST_F(ReconnectOnFastWorker, SilentRadioIsGivenUpOnAtTheThirdLoss) {
  app.reconnect_attempts = 2;  // as "Allumer" leaves them
  ASSERT_TRUE(connect_radio(app, link));

  for (unsigned left : {1u, 0u}) {
    ASSERT_TRUE(until_reconnect_pending());
    EXPECT_FALSE(app.connected);
    EXPECT_EQ(app.reconnect_attempts, left);
    const Instant deadline = *app.reconnect_deadline;
    run_link_steps(app, link, deadline - 1ms);
    EXPECT_FALSE(app.connected);
    run_link_steps(app, link, deadline);
    EXPECT_TRUE(app.connected);
    EXPECT_FALSE(app.reconnect_deadline);
  }

  ASSERT_TRUE(frames_until([&] { return !app.connected; }, 15s));
  EXPECT_EQ(app.status_text, link_lost_text);
  EXPECT_FALSE(app.reconnect_deadline);
  EXPECT_EQ(app.reconnect_attempts, 0u);
  EXPECT_FALSE(app.synced);
  EXPECT_TRUE(command_bodies(radio).empty());  // never heard, never pushed

  run_link_steps(app, link, steady_now() + 10s);
  EXPECT_FALSE(app.connected);
}

TEST_F(ReconnectOnFastWorker, ReconnectToAMissingPortGivesUp) {
  app.reconnect_attempts = 1;
  ASSERT_TRUE(connect_radio(app, link));
  ASSERT_TRUE(until_reconnect_pending());
  app.port_name = (dir.path() / "ttyUSB-gone").string();

  ::testing::internal::CaptureStderr();
  run_link_steps(app, link, *app.reconnect_deadline);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, StartsWith("Échec reconnexion automatique : Erreur d'ouverture: "));
  EXPECT_EQ(app.status_text + "\n", err);
  EXPECT_FALSE(app.connected);
  EXPECT_FALSE(app.reconnect_deadline);
  EXPECT_EQ(app.reconnect_attempts, 0u);

  ::testing::internal::CaptureStderr();
  run_link_steps(app, link, steady_now() + 10s);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(app.connected);
}

// During the 1.5 s wait a manual link action replaces the pending reconnect:
// the connection it makes is not ended later by the reconnect (which, with the
// port gone by then, would leave the App connected with no worker), and a
// disconnect or power-off is not undone by it.
TEST_F(ReconnectOnFastWorker, ALinkButtonDuringTheWaitCancelsThePendingReconnect) {
  struct Case {
    const char* button;
    std::function<void(App&, const LinkContext&)> click;
    bool connects;
  };
  const Case cases[] = {
      {"Connecter", [](App& a, const LinkContext& l) { connect_clicked(a, l); }, true},
      {"Allumer", [](App& a, const LinkContext& l) { power_on_clicked(a, l); }, true},
      {"Déconnecter", [](App& a, const LinkContext&) { disconnect_clicked(a); }, false},
      {"Éteindre", [](App& a, const LinkContext&) { power_off_clicked(a); }, false},
  };
  const std::string port = app.port_name;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    radio.set_script({});  // silent: the link is lost and a reconnect is set
    app.port_name = port;
    app.reconnect_attempts = 1;
    ASSERT_TRUE(connect_radio(app, link));
    ASSERT_TRUE(until_reconnect_pending());
    const Instant deadline = *app.reconnect_deadline;

    radio.set_script(answer_meter_polls({0x15, 0x02, 0x20}));  // the radio is back
    c.click(app, link);
    EXPECT_FALSE(app.reconnect_deadline);
    EXPECT_EQ(app.connected, c.connects);
    if (c.connects) {
      ASSERT_TRUE(frames_until([&] { return app.synced; }, 5s));
    }

    app.port_name = (dir.path() / "ttyUSB-gone").string();
    ::testing::internal::CaptureStderr();
    run_link_steps(app, link, deadline + 1s);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no reconnect ran";
    EXPECT_EQ(app.connected, c.connects);
    EXPECT_EQ(app.radio_worker_thread.running(), c.connects) << "connected exactly while a worker runs";
    if (app.connected) disconnect_radio(app);
  }
}

// Connecting while a link is up closes that link first: the flag and the
// worker stay together.
TEST_F(LinkWithRadio, ConnectWhileConnectedReplacesTheLinkAndItsWorker) {
  radio.set_script(answer_meter_polls({0x15, 0x01, 0x00}));
  connect_and_sync();
  app.port_name = (dir.path() / "ttyUSB-gone").string();
  EXPECT_FALSE(connect_radio(app, link));
  EXPECT_FALSE(app.connected);
  EXPECT_FALSE(app.synced);
  EXPECT_FALSE(app.radio_worker_thread.running());
}

// A port another program holds is refused like any port that does not open.
TEST_F(LinkWithRadio, PortHeldByAnotherProgramIsRefusedAsBusy) {
  auto holder = SerialPort::open(pty.port_name, 115200, 1);
  ASSERT_TRUE(holder) << holder.error();
  ::testing::internal::CaptureStderr();
  connect_clicked(app, link);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Erreur : Erreur d'ouverture: " + std::system_category().message(EBUSY) + "\n");
  EXPECT_FALSE(app.connected);
  EXPECT_FALSE(app.radio_worker_thread.running());

  holder->close();
  ASSERT_TRUE(connect_radio(app, link));
  EXPECT_TRUE(app.connected);
}

}  // namespace
