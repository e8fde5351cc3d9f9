// The frame's link steps on a link whose far ends the test holds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "gui/app/link.hpp"
#include "gui/app/link_support.hpp"
#include "gui/app/tuning.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The sentinel list is put into the EiBi lists, so a refresh shows up as the lists changing.
const std::vector<EibiStation> sentinel_stations = {{1, "sentinelle", "0000-2400", "F", "EU"}};

class Drain : public ::testing::Test {
 protected:
  // The fake clock drives the app. The last local change and the last frequency send are 10 s in
  // the past, so no hold-off or throttle wait is in force. last_sent_frequency equals the current
  // frequency, so the throttle starts with nothing to send.
  Drain() {
    app.clock = &clock;
    link.repaint = repaint;
    app.link.last_local_change = now - 10s;
    app.link.last_frequency_send = now - 10s;
    app.link.last_sent_frequency = app.vfo().frequency;
  }

  // Pushes an event into the fake link's event channel. The test stops if the send fails.
  void deliver(RadioEvent event) { ASSERT_TRUE(fake.events.send(std::move(event))); }
  // One frame's link steps at the given instant: the events are drained, then the throttle runs.
  void frame_at(Instant at) { run_link_steps(app, link, at); }
  void frame() { frame_at(now); }

  TempDir dir;  // the EiBi refresh opens the working directory's database
  FakeClock clock;
  App app;
  // fake is declared after app, so it binds to an App that is already built.
  FakeLink fake{app};
  std::shared_ptr<RecordingRepaint> repaint = std::make_shared<RecordingRepaint>();
  LinkContext link;
  // Taken once from the fake clock. Every frame runs at now or at an offset from it.
  Instant now = clock.now();
};

// One event of the table with a single field behind it.
struct FieldRow {
  const char* name;
  // Builds the event carrying a given value.
  std::function<RadioEvent(int)> event;
  // Reads the matching App field back as an int.
  std::function<int(const App&)> field;
  // Whether a change made locally within the hold-off keeps this event from being applied.
  bool held;
  std::optional<WindowRow> shown;  // a repaint only while this window is shown
};

// Names each parameterised instance after its row.
std::string row_name(const ::testing::TestParamInfo<FieldRow>& info) { return info.param.name; }

// Each meter row is a Meter event with its own sub-command and field. Meter rows are not held and
// repaint only while the middle window is shown. Of the held rows, only the scope span has a
// window condition.
const FieldRow field_rows[] = {
    {"Split", [](int v) { return RadioEvent{RadioEvent::Split{v != 0}}; }, [](const App& a) { return int(a.split_active); }, true},
    {"Transmitting", [](int v) { return RadioEvent{RadioEvent::Transmitting{v != 0}}; }, [](const App& a) { return int(a.is_transmitting); }, true},
    {"AfGain", [](int v) { return RadioEvent{RadioEvent::AfGain{std::uint8_t(v)}}; }, [](const App& a) { return int(a.af_gain); }, true},
    {"RfGain", [](int v) { return RadioEvent{RadioEvent::RfGain{std::uint8_t(v)}}; }, [](const App& a) { return int(a.rf_gain); }, true},
    {"Squelch", [](int v) { return RadioEvent{RadioEvent::Squelch{std::uint8_t(v)}}; }, [](const App& a) { return int(a.squelch); }, true},
    {"RfPower", [](int v) { return RadioEvent{RadioEvent::RfPower{std::uint8_t(v)}}; }, [](const App& a) { return int(a.rf_power); }, true},
    {"MicGain", [](int v) { return RadioEvent{RadioEvent::MicGain{std::uint8_t(v)}}; }, [](const App& a) { return int(a.mic_gain); }, true},
    {"CompLevel", [](int v) { return RadioEvent{RadioEvent::CompLevel{std::uint8_t(v)}}; }, [](const App& a) { return int(a.comp_level); }, true},
    {"MonitorLevel", [](int v) { return RadioEvent{RadioEvent::MonitorLevel{std::uint8_t(v)}}; }, [](const App& a) { return int(a.monitor_level); }, true},
    {"Preamp", [](int v) { return RadioEvent{RadioEvent::Preamp{std::uint8_t(v)}}; }, [](const App& a) { return int(a.preamp); }, true},
    {"Attenuator", [](int v) { return RadioEvent{RadioEvent::Attenuator{v != 0}}; }, [](const App& a) { return int(a.attenuator); }, true},
    {"Agc", [](int v) { return RadioEvent{RadioEvent::Agc{std::uint8_t(v)}}; }, [](const App& a) { return int(a.agc); }, true},
    {"Tuner", [](int v) { return RadioEvent{RadioEvent::Tuner{v != 0}}; }, [](const App& a) { return int(a.tuner); }, true},
    {"NoiseBlanker", [](int v) { return RadioEvent{RadioEvent::NoiseBlanker{v != 0}}; }, [](const App& a) { return int(a.noise_blanker); }, true},
    {"NoiseReduction", [](int v) { return RadioEvent{RadioEvent::NoiseReduction{v != 0}}; }, [](const App& a) { return int(a.noise_reduction); }, true},
    {"NoiseBlankerLevel", [](int v) { return RadioEvent{RadioEvent::NoiseBlankerLevel{std::uint8_t(v)}}; }, [](const App& a) { return int(a.noise_blanker_level); }, true},
    {"NoiseReductionLevel", [](int v) { return RadioEvent{RadioEvent::NoiseReductionLevel{std::uint8_t(v)}}; }, [](const App& a) { return int(a.noise_reduction_level); }, true},
    {"UsbRxLevel", [](int v) { return RadioEvent{RadioEvent::UsbRxLevel{std::uint8_t(v)}}; }, [](const App& a) { return int(a.usb_rx_level); }, true},
    {"UsbTxLevel", [](int v) { return RadioEvent{RadioEvent::UsbTxLevel{std::uint8_t(v)}}; }, [](const App& a) { return int(a.usb_tx_level); }, true},
    {"ScopeSpan", [](int v) { return RadioEvent{RadioEvent::ScopeSpan{std::uint32_t(v)}}; }, [](const App& a) { return int(a.scope_span); }, true, WindowRow::Scope},
    {"MeterS", [](int v) { return RadioEvent{RadioEvent::Meter{0x02, std::uint8_t(v)}}; }, [](const App& a) { return int(a.meter_s); }, false, WindowRow::Mid},
    {"MeterPower", [](int v) { return RadioEvent{RadioEvent::Meter{0x11, std::uint8_t(v)}}; }, [](const App& a) { return int(a.meter_po); }, false, WindowRow::Mid},
    {"MeterSwr", [](int v) { return RadioEvent{RadioEvent::Meter{0x12, std::uint8_t(v)}}; }, [](const App& a) { return int(a.meter_swr); }, false, WindowRow::Mid},
    {"MeterAlc", [](int v) { return RadioEvent{RadioEvent::Meter{0x13, std::uint8_t(v)}}; }, [](const App& a) { return int(a.meter_alc); }, false, WindowRow::Mid},
    {"MeterComp", [](int v) { return RadioEvent{RadioEvent::Meter{0x14, std::uint8_t(v)}}; }, [](const App& a) { return int(a.meter_comp); }, false, WindowRow::Mid},
};

class DrainField : public Drain, public ::testing::WithParamInterface<FieldRow> {};

TEST_P(DrainField, TakesChangesOnlyAndRepaintsForThem) {
  const FieldRow& row = GetParam();
  // With the row's window shown, the first two steps expect repaints.
  if (row.shown) app.windows[*row.shown].show = true;
  const int start = row.field(app);

  // The event carries the value already held, so applying it changes nothing.
  deliver(row.event(start));
  frame();
  EXPECT_EQ(row.field(app), start);
  EXPECT_EQ(repaint->now_count(), 0) << "an unchanged value asks for no repaint";

  // XOR 1 flips the low bit: 0 becomes 1, and a gain of 60 becomes 61. The value always differs,
  // and it stays valid for the bool events, which test v != 0.
  const int changed = start ^ 1;
  deliver(row.event(changed));
  frame();
  EXPECT_EQ(row.field(app), changed);
  EXPECT_EQ(repaint->now_count(), 1);

  // With the window hidden, the value is still taken but no repaint is asked.
  if (row.shown) {
    app.windows[*row.shown].show = false;
    deliver(row.event(start));
    frame();
    EXPECT_EQ(row.field(app), start) << "taken while its window is hidden";
    EXPECT_EQ(repaint->now_count(), 1) << "but no repaint for it";
  }
}

TEST_P(DrainField, SettingEchoesWaitOutTheHoldOffMetersDoNot) {
  const FieldRow& row = GetParam();
  const int start = row.field(app);
  const int changed = start ^ 1;
  // 300 ms after a local change: held rows keep their start value, while meters take the new one.
  app.link.last_local_change = now - 300ms;
  deliver(row.event(changed));
  frame();
  EXPECT_EQ(row.field(app), row.held ? start : changed);

  // The hold-off ends at 500 ms exactly.
  app.link.last_local_change = now - 500ms;
  deliver(row.event(changed));
  frame();
  EXPECT_EQ(row.field(app), changed);
}

INSTANTIATE_TEST_SUITE_P(Events, DrainField, ::testing::ValuesIn(field_rows), row_name);

// Sub-commands 0x01 and 0x15 match no meter row, so every meter stays at zero and no repaint is
// asked.
TEST_F(Drain, MeterReadingsOfOtherSubCommandsAreIgnored) {
  app.windows[WindowRow::Mid].show = true;
  deliver(RadioEvent::Meter{0x01, 77});
  deliver(RadioEvent::Meter{0x15, 77});
  frame();
  EXPECT_EQ(app.meter_s + app.meter_po + app.meter_swr + app.meter_alc + app.meter_comp, 0);
  EXPECT_EQ(repaint->now_count(), 0);
}

TEST_F(Drain, FrequencyReportMovesTheActiveVfoTextAndEibiListsThenIsSentBackOnce) {
  app.active_vfo = 7;  // any value but 0 is VFO B
  app.eibi_near_stations = sentinel_stations;
  app.eibi_search_results = sentinel_stations;

  // The same frequency: no repaint and no EiBi refresh.
  deliver(RadioEvent::Frequency{app.vfo().frequency});
  frame();
  EXPECT_EQ(repaint->now_count(), 0);
  EXPECT_EQ(app.eibi_near_stations, sentinel_stations) << "no refresh for an unchanged frequency";

  // Only VFO B (index 1) moves. VFO A keeps 14 074 000.
  deliver(RadioEvent::Frequency{7'074'000});
  frame();
  EXPECT_EQ(app.vfo().frequency, 7'074'000u);
  EXPECT_EQ(app.vfos[1].frequency, 7'074'000u);
  EXPECT_EQ(app.vfos[0].frequency, 14'074'000u);
  EXPECT_EQ(frequency_text(app), "7.074000");
  EXPECT_TRUE(app.eibi_near_stations.empty());
  EXPECT_TRUE(app.eibi_search_results.empty());
  EXPECT_EQ(repaint->now_count(), 1);
  // Nothing is sent in the frame that takes the report.
  EXPECT_TRUE(fake.sent().empty());

  // Only the throttle writes last_sent_frequency, so the report goes back once.
  frame_at(now + 60ms);
  // The second frame finds last_sent_frequency already equal, so only one send goes out.
  frame_at(now + 120ms);
  const auto sent = fake.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].get_if<RadioCommand::SetFrequency>()->hz, 7'074'000u);
}

TEST_F(Drain, ModeReportRepaintsWhenAnyOfItsThreeValuesDiffers) {
  app.active_vfo = 1;
  // All three values unchanged: no repaint.
  deliver(RadioEvent::Mode{app.vfo().mode, app.vfo().filter, app.vfo().is_data_mode});
  frame();
  EXPECT_EQ(repaint->now_count(), 0);

  // Only the data flag differs, and that alone repaints.
  deliver(RadioEvent::Mode{app.vfo().mode, app.vfo().filter, true});
  frame();
  EXPECT_TRUE(app.vfo().is_data_mode);
  EXPECT_TRUE(app.vfos[1].is_data_mode);
  EXPECT_FALSE(app.vfos[0].is_data_mode);
  EXPECT_EQ(repaint->now_count(), 1);

  // Mode and filter change on VFO B only; VFO A keeps USB.
  deliver(RadioEvent::Mode{mode_code::cw, 3, true});
  frame();
  EXPECT_EQ(app.vfo().mode, mode_code::cw);
  EXPECT_EQ(app.vfos[1].mode, mode_code::cw);
  EXPECT_EQ(app.vfos[1].filter, 3);
  EXPECT_EQ(app.vfos[0].mode, mode_code::usb);
  EXPECT_EQ(repaint->now_count(), 2);
}

TEST_F(Drain, ActiveVfoReportSelectsThatVfoWithoutEibiRefresh) {
  app.vfos[1] = VfoState{3'600'000, mode_code::lsb, 2, true};
  app.eibi_near_stations = sentinel_stations;

  // true selects index 1. The text follows B's frequency, yet the EiBi lists are not refreshed.
  deliver(RadioEvent::ActiveVfo{true});
  frame();
  EXPECT_EQ(app.active_vfo, 1);
  EXPECT_EQ(app.vfo().frequency, 3'600'000u);
  EXPECT_EQ(app.vfo().mode, mode_code::lsb);
  EXPECT_EQ(app.vfo().filter, 2);
  EXPECT_TRUE(app.vfo().is_data_mode);
  EXPECT_EQ(frequency_text(app), "3.600000");
  EXPECT_EQ(app.eibi_near_stations, sentinel_stations);
  EXPECT_EQ(repaint->now_count(), 1);

  // The throttle of the frame after it sends that VFO's frequency.
  frame_at(now + 100ms);
  const auto sent = fake.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].get_if<RadioCommand::SetFrequency>()->hz, 3'600'000u);

  // B again: nothing changes, nothing asks for a repaint or goes out.
  deliver(RadioEvent::ActiveVfo{true});
  frame_at(now + 200ms);
  EXPECT_EQ(app.vfo().frequency, 3'600'000u);
  EXPECT_EQ(repaint->now_count(), 1);
  EXPECT_TRUE(fake.sent().empty());
}

TEST_F(Drain, ScopeLinesAreTakenDuringTheHoldOffAndRepaintOnlyWhileTheScopeIsShown) {
  // The hold-off is in force, yet scope lines are taken anyway.
  app.link.last_local_change = now;
  deliver(RadioEvent::ScopeLine{std::vector<std::uint8_t>(475, 40)});
  frame();
  EXPECT_EQ(app.waterfall.waterfall_history.size(), 1u);
  // The scope window is hidden, so no repaint.
  EXPECT_EQ(repaint->now_count(), 0);

  app.windows[WindowRow::Scope].show = true;
  deliver(RadioEvent::ScopeLine{std::vector<std::uint8_t>(475, 60)});
  deliver(RadioEvent::ScopeLine{});  // an empty line changes nothing
  frame();
  // Two lines in history: the empty one added none.
  EXPECT_EQ(app.waterfall.waterfall_history.size(), 2u);
  EXPECT_EQ(repaint->now_count(), 1);
}

// The first event on an unsynced link marks it synced, clears the reconnect attempts and pushes
// the whole state once. The event itself still goes through the hold-off.
TEST_F(Drain, FirstEventPushesTheStateThenIsApplied) {
  app.link.synced = false;
  app.link.reconnect_attempts = 2;
  app.link.last_local_change = now;  // the event itself may still be held
  deliver(RadioEvent::AfGain{200});
  frame();
  EXPECT_TRUE(app.link.synced);
  EXPECT_EQ(app.link.reconnect_attempts, 0u);
  EXPECT_EQ(app.af_gain, 60) << "held by the fresh local change";
  EXPECT_EQ(repaint->now_count(), 1);
  // tags_of reads each sent command's tag. The push sends them in this fixed order.
  const std::vector<std::uint8_t> push_tags = {4, 0, 1, 2, 4, 0, 1, 2, 4, 7, 8, 9, 10, 11, 12,
                                               13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 3};
  EXPECT_THAT(tags_of(fake.sent()), ElementsAreArray(push_tags));

  deliver(RadioEvent::Meter{0x02, 9});
  frame();
  // A later event on the same connection does not push again.
  EXPECT_TRUE(fake.sent().empty()) << "one push per connection";
}

TEST_F(Drain, LinkErrorAsFirstEventClosesWithoutPush) {
  app.link.synced = false;
  deliver(RadioEvent::LinkError{"Liaison perdue"});
  frame();
  EXPECT_FALSE(app.link.connected);
  EXPECT_FALSE(app.link.synced);
  EXPECT_EQ(app.link.status_text, "Liaison perdue");
  // The link is closed without the state push.
  EXPECT_THAT(tags_of(fake.sent()), ElementsAre(28)) << "only the quit";
}

// Both errors are drained in one frame, so the link closes once and shows the later text. No
// reconnect attempts are set here, so no deadline is scheduled.
TEST_F(Drain, TwoLinkErrorsInOneDrainCloseOnceWithTheLaterText) {
  deliver(RadioEvent::LinkError{"première"});
  deliver(RadioEvent::LinkError{"seconde"});
  frame();
  EXPECT_FALSE(app.link.connected);
  EXPECT_FALSE(app.link.command_sender);
  EXPECT_FALSE(app.link.event_receiver);
  EXPECT_EQ(app.link.status_text, "seconde");
  EXPECT_FALSE(app.link.reconnect_deadline);
  EXPECT_THAT(tags_of(fake.sent()), ElementsAre(28));
}

// With attempts left, the count drops from 2 to 1 and a reconnect is due 1500 ms later. Transmit
// is switched off before the quit.
TEST_F(Drain, LinkErrorWithAttemptsLeftSchedulesAReconnect) {
  app.link.reconnect_attempts = 2;
  app.is_transmitting = true;
  deliver(RadioEvent::LinkError{"Liaison perdue"});
  frame();
  EXPECT_FALSE(app.link.connected);
  EXPECT_FALSE(app.is_transmitting);
  EXPECT_EQ(app.link.reconnect_attempts, 1u);
  EXPECT_EQ(app.link.status_text, reconnect_pending_text);
  ASSERT_TRUE(app.link.reconnect_deadline);
  EXPECT_EQ(*app.link.reconnect_deadline, now + 1500ms);
  EXPECT_THAT(tags_of(fake.sent()), ElementsAre(3, 28)) << "transmit off, then quit";

  // Until it is due, only a repaint 100 ms later.
  repaint->clear();
  // 1 ms before the deadline the link is still closed, and the frame asks for a repaint 100 ms
  // later.
  frame_at(now + 1499ms);
  EXPECT_FALSE(app.link.connected);
  EXPECT_TRUE(app.link.reconnect_deadline);
  EXPECT_THAT(repaint->delays(), ElementsAre(100ms));
  EXPECT_EQ(repaint->now_count(), 0);
}

TEST_F(Drain, ThrottleSendsAtMostOneFrequencyPer50msAndAlwaysTheLast) {
  // A tuning burst: a new frequency every 16 ms frame for about half a second.
  std::vector<std::pair<Instant, std::uint64_t>> sends;
  Instant t = now;
  std::uint64_t last = 0;
  // 30 frames 16 ms apart, each 10 Hz higher: from 14 074 010 up to 14 074 300.
  for (int i = 1; i <= 30; ++i, t += 16ms) {
    last = 14'074'000 + 10u * i;
    set_frequency(app, static_cast<std::int64_t>(last));
    frame_at(t);
    for (const auto& c : fake.sent()) sends.emplace_back(t, c.get_if<RadioCommand::SetFrequency>()->hz);
  }
  // Then the frames go on without a change.
  for (int i = 0; i < 10; ++i, t += 16ms) {
    frame_at(t);
    for (const auto& c : fake.sent()) sends.emplace_back(t, c.get_if<RadioCommand::SetFrequency>()->hz);
  }

  ASSERT_GE(sends.size(), 2u);
  // Consecutive sends are at least 50 ms apart.
  for (std::size_t i = 1; i < sends.size(); ++i) EXPECT_GE(sends[i].first - sends[i - 1].first, 50ms);
  // 30 × 16 / 50 is 9 in integer arithmetic, so at most 11 sends.
  EXPECT_LE(sends.size(), 30u * 16 / 50 + 2);
  // The trailing frames send the last frequency set.
  EXPECT_EQ(sends.back().second, last);
  EXPECT_EQ(app.link.last_sent_frequency, last);
  const auto delays = repaint->delays();
  EXPECT_FALSE(delays.empty());
  // Every repaint asked for while a send waits is due 10 ms later.
  for (auto d : delays) EXPECT_EQ(d, 10ms);
}

// Before the first contact the throttle neither sends nor asks for a repaint.
TEST_F(Drain, ThrottleWaitsForTheFirstContact) {
  app.link.synced = false;
  set_frequency(app, 7'000'000);
  frame_at(now + 1s);
  EXPECT_TRUE(fake.sent().empty());
  EXPECT_TRUE(repaint->delays().empty());
}

TEST_F(Drain, PowerButtonsWhileConnected) {
  app.link.synced = false;
  // On an unsynced link, the power-on click sets two reconnect attempts and sends SetPower on.
  power_on_clicked(app, link);  // "Allumer" while the radio is not yet heard
  EXPECT_EQ(app.link.reconnect_attempts, 2u);
  auto sent = fake.sent();
  ASSERT_THAT(tags_of(sent), ElementsAre(25));
  EXPECT_EQ(sent[0].get_if<RadioCommand::SetPower>()->on, 1);
  EXPECT_TRUE(app.link.connected);

  app.link.synced = true;
  const Instant before = clock.now();
  // On a synced link, power off moves the fake clock 380 ms. It sends SetPower off, then the quit,
  // and closes the link.
  power_off_clicked(app);  // "Éteindre"
  EXPECT_EQ(clock.now() - before, 300ms + 80ms) << "the worker's time to write power off, then to take quit";
  sent = fake.sent();
  ASSERT_THAT(tags_of(sent), ElementsAre(25, 28));
  EXPECT_EQ(sent[0].get_if<RadioCommand::SetPower>()->on, 0);
  EXPECT_FALSE(app.link.connected);
  EXPECT_FALSE(app.link.command_sender);
}

}  // namespace
