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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "comm/civ.hpp"
#include "comm/radio_worker.hpp"
#include "gui/app/link_support.hpp"
#include "gui/app/radio_commands.hpp"
#include "gui/app/tuning.hpp"
#include "platform/serial_port.hpp"
#include "support/deadline.hpp"
#include "support/pty_pair.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;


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

  // Runs the frame's link steps until `done` holds, each at the App clock's
  // time or at `at`; the limit is real time.
  bool frames_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s,
                    std::optional<Instant> at = std::nullopt) {
    const auto until = std::chrono::steady_clock::now() + scaled(limit);
    while (std::chrono::steady_clock::now() < until) {
      last_frame = at.value_or(app.clock->now());
      run_link_steps(app, link, last_frame);
      if (done()) return true;
      between_frames();
    }
    return false;
  }
  virtual void between_frames() { std::this_thread::sleep_for(5ms); }

  // Connected to the radio, its first answer drained and the whole-state push
  // written out.
  void connect_and_sync() {
    ASSERT_TRUE(connect_radio(app, link));
    ASSERT_TRUE(frames_until([&] { return app.link.synced; }));
    ASSERT_TRUE(radio.wait_until([&] { return command_bodies(radio).size() >= 32; }, scaled(5s)));
  }

  TempDir dir;
  PtyPair pty;
  ScriptedRadio radio{pty.master_fd()};
  FakeClock fake_clock;  // for the tests on fake time; outlives the App's worker
  App app;
  std::shared_ptr<RecordingRepaint> repaint = std::make_shared<RecordingRepaint>();
  LinkContext link;
  Instant last_frame{};  // the time of the latest frame run by frames_until
};

TEST_F(LinkWithRadio, PortThatDoesNotExistLeavesTheLinkDown) {
  app.port_name = (dir.path() / "ttyUSB-absent").string();

  const auto direct = connect_radio(app, link);
  ASSERT_FALSE(direct);
  EXPECT_THAT(direct.error(), StartsWith("Erreur d'ouverture: "));
  EXPECT_GT(direct.error().size(), std::string("Erreur d'ouverture: ").size());
  EXPECT_FALSE(app.link.connected);
  EXPECT_FALSE(app.link.radio_worker_thread.running());

  ::testing::internal::CaptureStderr();
  connect_clicked(app, link);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Erreur : " + direct.error() + "\n");
  EXPECT_FALSE(app.link.connected);

  // The channel ends left behind have nothing at their far ends.
  run_link_steps(app, link, app.clock->now());
  set_frequency(app, 7'000'000);
  run_link_steps(app, link, app.clock->now() + 1s);
  EXPECT_FALSE(app.link.connected);
  EXPECT_FALSE(app.link.synced);
  EXPECT_EQ(repaint->now_count(), 0);
}

TEST_F(LinkWithRadio, FirstMeterReadingPushesTheWholeStateInOrderThenApplies) {
  app.vfos[0] = VfoState{7'074'000, mode_code::lsb, 2, true};
  app.vfos[1] = VfoState{14'200'000, mode_code::cw, 3, false};
  app.active_vfo = 1;
  app.link.last_sent_frequency = app.vfo().frequency;
  app.split_active = true;
  app.af_gain = 11, app.rf_gain = 22, app.squelch = 33, app.mic_gain = 44, app.rf_power = 55;
  app.comp_level = 66, app.monitor_level = 77, app.preamp = 2, app.attenuator = true, app.agc = 3;
  app.tuner = true, app.noise_blanker = true, app.noise_reduction = false;
  app.noise_blanker_level = 88, app.noise_reduction_level = 99;
  app.scope_enabled = true, app.scope_span = 10'000, app.usb_rx_level = 101, app.usb_tx_level = 102;
  app.windows[WindowRow::Config].show = true;
  radio.set_script(answer_meter_polls({0x15, 0x02, 0x45}));

  ASSERT_TRUE(connect_radio(app, link));
  EXPECT_TRUE(app.link.connected);
  EXPECT_FALSE(app.link.synced);
  EXPECT_FALSE(app.windows[WindowRow::Config].show);

  ASSERT_TRUE(frames_until([&] { return app.link.synced; }));
  EXPECT_EQ(app.meter_s, 45);  // applied in the drain that pushed
  EXPECT_EQ(app.link.reconnect_attempts, 0u);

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
  ASSERT_TRUE(radio.wait_until([&] { return command_bodies(radio).size() >= expected.size(); }, scaled(5s)));
  // A few more frames: after the push the throttle has nothing to send.
  frames_until([] { return false; }, 150ms);
  EXPECT_THAT(command_bodies(radio), ElementsAreArray(expected));
  EXPECT_GE(repaint->now_count(), 1);
}

TEST_F(LinkWithRadio, SettingReportsWaitOutTheHoldOffWhileMetersDoNot) {
  radio.set_script(answer_meter_polls({0x15, 0x01, 0x00}));  // a meter the station ignores
  connect_and_sync();

  set_frequency(app, 7'100'000);
  const Instant changed = app.link.last_local_change;
  // A transceive frequency report with a meter reading behind it: events
  // arrive in frame order, so once the meter is in, the report was drained.
  // The meter's one data byte is BCD: 0x21 reads 21.
  auto report_then_drain_at = [&](std::uint64_t hz, std::uint8_t marker, Instant now) {
    const unsigned reading = bcd_value(marker);
    radio.send(cat(from_radio(cat(Bytes{0x00}, encode_bcd_frequency(hz))), from_radio({0x15, 0x02, marker})));
    return frames_until([&] { return app.meter_s == reading; }, 15s, now);
  };

  ASSERT_TRUE(report_then_drain_at(7'150'000, 0x21, changed + 300ms));
  EXPECT_EQ(app.vfo().frequency, 7'100'000u);
  EXPECT_EQ(app.vfos[0].frequency, 7'100'000u);

  ASSERT_TRUE(report_then_drain_at(7'170'000, 0x22, changed + 500ms));
  EXPECT_EQ(app.vfo().frequency, 7'170'000u);
  EXPECT_EQ(app.vfos[0].frequency, 7'170'000u);
  EXPECT_EQ(frequency_text(app), "7.170000");
}

TEST_F(LinkWithRadio, DisconnectWhileTransmittingGetsTransmitOffOutBeforeTheWorkerEnds) {
  radio.set_script(answer_meter_polls({0x15, 0x01, 0x00}));
  connect_and_sync();
  const std::size_t pushed = command_bodies(radio).size();
  app.is_transmitting = true;  // keyed from the panel

  disconnect_clicked(app);
  EXPECT_FALSE(app.is_transmitting);
  EXPECT_FALSE(app.link.connected);
  EXPECT_FALSE(app.link.synced);
  EXPECT_FALSE(app.link.command_sender);
  EXPECT_FALSE(app.link.event_receiver);
  EXPECT_FALSE(app.link.radio_worker_thread.running());

  ASSERT_TRUE(radio.wait_until([&] { return command_bodies(radio).size() > pushed; }, scaled(5s)));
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
  EXPECT_FALSE(app.link.radio_worker_thread.running());
  ASSERT_TRUE(radio.wait_until([&] { return command_bodies(radio).size() > pushed; }, scaled(5s)));
  EXPECT_EQ(command_bodies(radio).back(), (Bytes{0x1C, 0x00, 0x00}));
  EXPECT_EQ(load_settings().at("af_gain"), "42");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "waterfall_history.bin"));
}

TEST_F(LinkWithRadio, PowerOffReachesTheRadioBeforeTheLinkCloses) {
  radio.set_script(answer_meter_polls({0x15, 0x01, 0x00}));
  connect_and_sync();
  power_off_clicked(app);
  EXPECT_FALSE(app.link.connected);
  ASSERT_TRUE(radio.wait_until([&] { return command_bodies(radio).back() == Bytes{0x18, 0x00}; }, scaled(5s)));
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
    if (!app.link.connected) connect_and_sync();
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
    EXPECT_FALSE(app.link.radio_worker_thread.running());
    EXPECT_TRUE(radio.wait_until([&] { return command_bodies(radio).back() == Bytes{0x1C, 0x00, 0x00}; }, scaled(5s)))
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
  ASSERT_TRUE(frames_until([&] { return app.link.synced; }));
  disconnect_clicked(app);
  EXPECT_TRUE(radio.wait_until([&] { return !keyed; }, scaled(5s)));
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
  app.vfos[0].frequency = app.vfo().frequency = app.link.last_sent_frequency = 7'074'000;
  app.vfos[1].frequency = 14'074'500;
  app.active_vfo = 0;
  app.link.last_local_change = app.clock->now() - 10s;  // long after start: no change of the operator's is fresh

  ASSERT_TRUE(connect_radio(app, link));
  std::vector<std::uint64_t> seen_a;
  // Through the whole push and the hold-off after it.
  EXPECT_TRUE(frames_until([&] {
    seen_a.push_back(app.vfos[0].frequency);
    return app.link.synced && command_bodies(radio).size() >= 30 && two.selected() == 0 &&
           last_frame - app.link.last_local_change > 500ms;
  }));
  EXPECT_THAT(seen_a, ::testing::Each(7'074'000u));
  EXPECT_EQ(app.vfo().frequency, 7'074'000u);
  EXPECT_EQ(app.vfos[1].frequency, 14'074'500u);
  EXPECT_EQ(app.active_vfo, 0);
  EXPECT_EQ(two.hz(0), 7'074'000u);
  EXPECT_EQ(two.hz(1), 14'074'500u);
  EXPECT_EQ(two.selected(), 0);
}

// The link's long waits on fake time: the worker's start pause, power-on phase
// and watchdog pass as it sleeps on the App's clock, and the frames move the
// clock on while no worker runs (the reconnect's wait) or while the radio is
// silent (nothing waits on its answers then).
class LinkOnFakeTime : public LinkWithRadio {
 protected:
  LinkOnFakeTime() {
    app.clock = &clock;
    app.link.last_frequency_send = app.link.last_local_change = clock.now();
  }

  void between_frames() override {
    if (radio_silent || !app.link.radio_worker_thread.running()) clock.advance(10ms);
    std::this_thread::sleep_for(1ms);
  }

  // Silent from now on: with no worker holding the port, what the radio
  // answered the last link and nobody read is dropped too, so that the next
  // link does not take it for a first answer.
  void set_silent() {
    radio.set_script({});
    radio_silent = true;
    if (app.link.radio_worker_thread.running()) return;
    auto port = SerialPort::open(pty.port_name, 115200, 1);
    ASSERT_TRUE(port) << port.error();
    std::uint8_t chunk[1024];
    for (auto n = port->read(chunk); n && *n > 0; n = port->read(chunk)) {
    }
  }
  void set_answering(Bytes meter_reply) {
    radio_silent = false;
    radio.set_script(answer_meter_polls(std::move(meter_reply)));
  }

  // Frames until the link is lost and a reconnect is due.
  bool until_reconnect_pending() {
    app.link.status_text.clear();
    return frames_until([&] { return app.link.status_text == reconnect_pending_text; });
  }

  FakeClock& clock = fake_clock;
  bool radio_silent = false;
};

// The worker's link error counts even when it comes just after a local
// change: the hold-off protects settings, never the link's state.
TEST_F(LinkOnFakeTime, LinkErrorWithinTheHoldOffStillClosesTheLink) {
  set_answering({0x15, 0x01, 0x00});
  connect_and_sync();
  set_silent();
  set_frequency(app, 7'100'000);
  const Instant changed = app.link.last_local_change;
  EXPECT_TRUE(frames_until([&] { return !app.link.connected; }, 15s, changed + 100ms));
  EXPECT_FALSE(app.link.radio_worker_thread.running());
  EXPECT_EQ(app.link.status_text, link_lost_text);
}

// "Allumer" on a radio in standby: the worker's 5 s power-on phase, its 2.5 s
// watchdog, the 1.5 s wait, then the radio's first answer.
TEST_F(LinkOnFakeTime, PowerOnASilentRadioReconnectsAndPushesOnItsFirstAnswer) {
  set_silent();
  const Instant clicked = clock.now();
  power_on_clicked(app, link);
  ASSERT_TRUE(app.link.connected);
  EXPECT_EQ(app.link.reconnect_attempts, 2u);
  ASSERT_TRUE(radio.wait_until(
      [&] {
        const auto f = radio.frames();
        return std::find(f.begin(), f.end(), power_on_block()) != f.end();
      },
      scaled(5s)));

  ASSERT_TRUE(until_reconnect_pending());
  const Instant lost = *app.link.reconnect_deadline - 1500ms;
  EXPECT_GE(lost - clicked, 5s + 2500ms) << "the watchdog counts from the end of the power-on phase";
  EXPECT_FALSE(app.link.connected);
  EXPECT_FALSE(app.link.radio_worker_thread.running());
  EXPECT_EQ(app.link.reconnect_attempts, 1u);
  EXPECT_FALSE(app.link.synced);
  EXPECT_TRUE(command_bodies(radio).empty());  // no push without an answer

  // The radio is back.
  set_answering({0x15, 0x02, 0x30});
  const Instant deadline = *app.link.reconnect_deadline;
  repaint->clear();
  Instant connected_at{};
  ASSERT_TRUE(frames_until([&] {
    if (!app.link.connected) return false;
    connected_at = last_frame;
    return true;
  }));
  EXPECT_GE(connected_at, deadline);
  EXPECT_LT(connected_at, deadline + 10ms) << "at the first frame past the deadline";
  EXPECT_FALSE(app.link.reconnect_deadline);
  const auto delays = repaint->delays();
  EXPECT_NE(std::find(delays.begin(), delays.end(), 100ms), delays.end());

  ASSERT_TRUE(frames_until([&] { return app.link.synced; }));
  EXPECT_EQ(app.link.reconnect_attempts, 0u);
  EXPECT_EQ(app.meter_s, 30);
  ASSERT_TRUE(radio.wait_until([&] { return command_bodies(radio).size() >= 32; }, scaled(5s)));
  const auto commands = command_bodies(radio);
  EXPECT_EQ(commands.front(), (Bytes{0x07, 0x00}));
  EXPECT_EQ(commands.back(), (Bytes{0x1C, 0x00, 0x00}));
}

TEST_F(LinkOnFakeTime, SilentRadioIsGivenUpOnAtTheThirdLoss) {
  set_silent();
  app.link.reconnect_attempts = 2;  // as "Allumer" leaves them
  ASSERT_TRUE(connect_radio(app, link));

  for (unsigned left : {1u, 0u}) {
    ASSERT_TRUE(until_reconnect_pending());
    EXPECT_FALSE(app.link.connected);
    EXPECT_EQ(app.link.reconnect_attempts, left);
    const Instant deadline = *app.link.reconnect_deadline;
    run_link_steps(app, link, deadline - 1ms);
    EXPECT_FALSE(app.link.connected);
    run_link_steps(app, link, deadline);
    EXPECT_TRUE(app.link.connected);
    EXPECT_FALSE(app.link.reconnect_deadline);
  }

  ASSERT_TRUE(frames_until([&] { return !app.link.connected; }));
  EXPECT_EQ(app.link.status_text, link_lost_text);
  EXPECT_FALSE(app.link.reconnect_deadline);
  EXPECT_EQ(app.link.reconnect_attempts, 0u);
  EXPECT_FALSE(app.link.synced);
  EXPECT_TRUE(command_bodies(radio).empty());  // never heard, never pushed

  run_link_steps(app, link, clock.now() + 10s);
  EXPECT_FALSE(app.link.connected);
}

TEST_F(LinkOnFakeTime, ReconnectToAMissingPortGivesUp) {
  set_silent();
  app.link.reconnect_attempts = 1;
  ASSERT_TRUE(connect_radio(app, link));
  ASSERT_TRUE(until_reconnect_pending());
  app.port_name = (dir.path() / "ttyUSB-gone").string();

  ::testing::internal::CaptureStderr();
  run_link_steps(app, link, *app.link.reconnect_deadline);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, StartsWith("Échec reconnexion automatique : Erreur d'ouverture: "));
  EXPECT_EQ(app.link.status_text + "\n", err);
  EXPECT_FALSE(app.link.connected);
  EXPECT_FALSE(app.link.reconnect_deadline);
  EXPECT_EQ(app.link.reconnect_attempts, 0u);

  ::testing::internal::CaptureStderr();
  run_link_steps(app, link, clock.now() + 10s);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(app.link.connected);
}

// The cable pulled mid-transmit: the worker's closing transmit-off never
// reaches the radio, which goes on transmitting. At the next first contact
// transmit-off is the first frame, before the whole-state push; a link that
// ended unkeyed owes nothing to the next.
TEST_F(LinkOnFakeTime, LinkLostWhileKeyedUnkeysFirstAtTheNextContact) {
  std::atomic<bool> cable{true};
  std::atomic<bool> transmitting{false};
  radio.set_script([&](const Bytes& frame) -> Bytes {
    if (!cable) return {};
    const Bytes body = body_of(frame);
    if (body.size() == 3 && body[0] == 0x1C && body[1] == 0x00) transmitting = body[2] == 0x01;
    return is_meter_poll(body) ? from_radio({0x15, 0x02, 0x40}) : Bytes{};
  });
  connect_and_sync();
  app.is_transmitting = true;  // the transmit button
  send_command(app, RadioCommand::SetPtt{1});
  ASSERT_TRUE(radio.wait_until([&] { return transmitting.load(); }, 5s));

  cable = false;
  radio_silent = true;  // the watchdog's wait passes on the fake clock
  ASSERT_TRUE(frames_until([&] { return !app.link.connected; }, 15s));
  EXPECT_EQ(app.link.status_text, link_lost_text);
  EXPECT_TRUE(transmitting) << "the closing transmit-off was lost with the cable";
  EXPECT_TRUE(app.link.radio_may_be_keyed);
  // The ended worker's own transmit-off, written on the dead line, is in
  // before the next link's frames are counted.
  ASSERT_TRUE(radio.wait_until(
      [&] {
        const auto f = radio.frames();
        return !f.empty() && body_of(f.back()) == Bytes{0x1C, 0x00, 0x00};
      },
      5s));

  // What a connection writes once the radio is heard, polls left out.
  auto commands_of_the_next_link = [&](bool owed) {
    const std::size_t before = radio.frames().size();
    EXPECT_TRUE(connect_radio(app, link));
    EXPECT_TRUE(frames_until([&] { return app.link.synced; }, 5s));
    const std::size_t expected = owed ? 33 : 32;  // the push's 30 commands write 32 frames
    std::vector<Bytes> commands;
    radio.wait_until(
        [&] {
          commands.clear();
          const auto f = radio.frames();
          for (auto it = f.begin() + static_cast<std::ptrdiff_t>(before); it != f.end(); ++it)
            if (!is_poll(body_of(*it))) commands.push_back(body_of(*it));
          return commands.size() >= expected;
        },
        5s);
    return commands;
  };
  cable = true;
  radio_silent = false;
  auto commands = commands_of_the_next_link(true);
  ASSERT_EQ(commands.size(), 33u);
  EXPECT_EQ(commands[0], (Bytes{0x1C, 0x00, 0x00})) << "unkeyed before the push";
  EXPECT_EQ(commands[1], (Bytes{0x07, 0x00}));  // the push, as at every connection
  EXPECT_EQ(commands.back(), (Bytes{0x1C, 0x00, 0x00}));
  EXPECT_FALSE(transmitting);

  disconnect_radio(app);
  EXPECT_FALSE(app.link.radio_may_be_keyed);
  commands = commands_of_the_next_link(false);
  ASSERT_EQ(commands.size(), 32u);
  EXPECT_EQ(commands[0], (Bytes{0x07, 0x00}));
  disconnect_radio(app);
}

// During the 1.5 s wait a manual link action replaces the pending reconnect:
// the connection it makes is not ended later by the reconnect (which, with the
// port gone by then, would leave the App connected with no worker), and a
// disconnect or power-off is not undone by it.
TEST_F(LinkOnFakeTime, ALinkButtonDuringTheWaitCancelsThePendingReconnect) {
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
    set_silent();  // the link is lost and a reconnect is set
    app.port_name = port;
    app.link.reconnect_attempts = 1;
    ASSERT_TRUE(connect_radio(app, link));
    ASSERT_TRUE(until_reconnect_pending());
    const Instant deadline = *app.link.reconnect_deadline;

    set_answering({0x15, 0x02, 0x20});  // the radio is back
    c.click(app, link);
    EXPECT_FALSE(app.link.reconnect_deadline);
    EXPECT_EQ(app.link.connected, c.connects);
    if (c.connects) {
      ASSERT_TRUE(frames_until([&] { return app.link.synced; }));
    }

    app.port_name = (dir.path() / "ttyUSB-gone").string();
    ::testing::internal::CaptureStderr();
    run_link_steps(app, link, deadline + 1s);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no reconnect ran";
    EXPECT_EQ(app.link.connected, c.connects);
    EXPECT_EQ(app.link.radio_worker_thread.running(), c.connects) << "connected exactly while a worker runs";
    if (app.link.connected) disconnect_radio(app);
  }
}

// Connecting while a link is up closes that link first: the flag and the
// worker stay together.
TEST_F(LinkWithRadio, ConnectWhileConnectedReplacesTheLinkAndItsWorker) {
  radio.set_script(answer_meter_polls({0x15, 0x01, 0x00}));
  connect_and_sync();
  app.port_name = (dir.path() / "ttyUSB-gone").string();
  EXPECT_FALSE(connect_radio(app, link));
  EXPECT_FALSE(app.link.connected);
  EXPECT_FALSE(app.link.synced);
  EXPECT_FALSE(app.link.radio_worker_thread.running());
}

// A port another program holds is refused like any port that does not open.
TEST_F(LinkWithRadio, PortHeldByAnotherProgramIsRefusedAsBusy) {
  auto holder = SerialPort::open(pty.port_name, 115200, 1);
  ASSERT_TRUE(holder) << holder.error();
  ::testing::internal::CaptureStderr();
  connect_clicked(app, link);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Erreur : Erreur d'ouverture: " + std::system_category().message(EBUSY) + "\n");
  EXPECT_FALSE(app.link.connected);
  EXPECT_FALSE(app.link.radio_worker_thread.running());

  holder->close();
  ASSERT_TRUE(connect_radio(app, link));
  EXPECT_TRUE(app.link.connected);
}

}  // namespace
