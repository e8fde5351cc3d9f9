/*
 * Tests tuning. clamp_frequency holds a requested frequency inside each radio model's range,
 * frequency_mhz_text writes hertz as megahertz with six decimals, and set_frequency, tune_to and
 * recall_memory change the active VFO. The Tuning fixture puts two stations into the eibi table,
 * points the App at a FakeClock and dates the link's change and send stamps 10 s back. A FakeLink
 * records the RadioCommands the App sends. set_frequency only moves the VFO, stamps the change and
 * refreshes the station lists, leaving the sending to the link steps. tune_to and recall_memory
 * send their commands at once and record last_sent_frequency, so a later link step has nothing to
 * send.
 */
#include "gui/app/tuning.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui/app/link.hpp"
#include "gui/app/link_support.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// A single station whose presence after a call shows the lists were not refreshed.
const std::vector<EibiStation> sentinel_stations = {{1, "sentinelle", "0000-2400", "F", "EU"}};

class Tuning : public ::testing::Test {
 protected:
  // The members dir, clock and app are built before this body runs, and clock is declared before
  // app, so it outlives the pointer that app keeps to it.
  Tuning() {
    init_db();
    auto db = open_db();
    EXPECT_TRUE(db);
    // Around 7,001,000 Hz the near list should hold only the 7,000,000 Hz station, since the other
    // is 59 kHz away. The search should return both.
    EXPECT_TRUE(exec(*db,
                     "INSERT INTO eibi (frequency, station, time, language, target) VALUES "
                     "(7000000, 'Radio Sept', '0000-2400', 'F', 'EU'), "
                     "(7060000, 'Radio Loin', '0000-2400', 'E', 'NA')"));
    // The starting frequency counts as already sent, the same state tune_to leaves behind.
    app.link.last_sent_frequency = app.vfo().frequency;
    app.clock = &clock;
    // Dated 10 s back, so a later clock.advance(1ms) gives a stamp that differs from the start.
    app.link.last_local_change = clock.now() - 10s;
    app.link.last_frequency_send = clock.now() - 10s;
  }

  std::vector<std::string> names(const std::vector<EibiStation>& stations) {
    std::vector<std::string> out;
    for (const auto& s : stations) out.push_back(s.station);
    return out;
  }

  TempDir dir;
  FakeClock clock;
  App app;
};

// asked is signed so that negative values and both int64 extremes are tried. Two models top out at
// 74.8 MHz and three at 1.3 GHz, and all have a floor of 30 kHz.
TEST(FrequencyRange, ClampsToEachModelsRange) {
  struct Row {
    RadioModel model;
    std::int64_t asked;
    std::uint64_t got;
  };
  const Row rows[] = {
      {RadioModel::Ic7300, 145'000'000, 74'800'000},    {RadioModel::Ic7610, 145'000'000, 74'800'000},
      {RadioModel::Ic705, 145'000'000, 145'000'000},    {RadioModel::Ic9700, 145'000'000, 145'000'000},
      {RadioModel::Ic7100, 145'000'000, 145'000'000},   {RadioModel::Ic705, 1'500'000'000, 1'300'000'000},
      {RadioModel::Ic9700, 1'500'000'000, 1'300'000'000}, {RadioModel::Ic7100, 1'500'000'000, 1'300'000'000},
      {RadioModel::Ic7300, 74'800'000, 74'800'000},     {RadioModel::Ic7300, 74'800'001, 74'800'000},
      {RadioModel::Ic7300, 30'000, 30'000},             {RadioModel::Ic7300, -50, 30'000},
      {RadioModel::Ic9700, INT64_MAX, 1'300'000'000},   {RadioModel::Ic7610, INT64_MIN, 30'000},
  };
  for (const Row& row : rows)
    EXPECT_EQ(clamp_frequency(row.model, row.asked), row.got)
        << radio_model_text(row.model) << " asked " << row.asked;
  // Every model clamps 10 kHz up to the same 30 kHz floor.
  for (int m = 0; m < radio_model_count; ++m)
    EXPECT_EQ(clamp_frequency(static_cast<RadioModel>(m), 10'000), 30'000u) << radio_model_text(RadioModel(m));
}

// Integer hertz are shown as MHz with six decimals and a leading zero below 1 MHz: 30,000 Hz gives
// "0.030000".
TEST(FrequencyText, SixDecimalsOfMegahertz) {
  EXPECT_EQ(frequency_mhz_text(7'074'000), "7.074000");
  EXPECT_EQ(frequency_mhz_text(14'074'000), "14.074000");
  EXPECT_EQ(frequency_mhz_text(1'296'000'000), "1296.000000");
  EXPECT_EQ(frequency_mhz_text(30'000), "0.030000");
}

// Both active_vfo 3 and, later, 1 select vfos[1], while vfos[0] keeps its default of 14,074,000
// Hz. After advance(1ms) the stamp equals now, which proves the call set it.
TEST_F(Tuning, SetFrequencyMovesTheActiveVfoStampsAndRefreshesTheListsButSendsNothing) {
  FakeLink fake(app);
  app.active_vfo = 3;  // VFO B
  clock.advance(1ms);
  set_frequency(app, 7'001'000);
  EXPECT_EQ(app.vfo().frequency, 7'001'000u);
  EXPECT_EQ(app.vfos[1].frequency, 7'001'000u);
  EXPECT_EQ(app.vfos[0].frequency, 14'074'000u);
  EXPECT_EQ(frequency_text(app), "7.001000");
  EXPECT_EQ(app.link.last_local_change, clock.now());
  EXPECT_THAT(names(app.eibi_near_stations), ElementsAre("Radio Sept"));
  EXPECT_THAT(names(app.eibi_search_results), ElementsAre("Radio Sept", "Radio Loin"));
  EXPECT_TRUE(fake.sent().empty()) << "the frame's throttle sends it";
}

// On this model 145 MHz clamps to 74.8 MHz, the value already held, so neither the stamp nor the
// lists change.
TEST_F(Tuning, SetFrequencyToTheCurrentValueChangesNothing) {
  app.selected_radio = RadioModel::Ic7300;
  app.vfo().frequency = 74'800'000;
  app.eibi_near_stations = sentinel_stations;
  app.eibi_search_results = sentinel_stations;
  const Instant stamp = app.link.last_local_change;
  set_frequency(app, 145'000'000);  // clamps to the frequency it already has
  EXPECT_EQ(app.link.last_local_change, stamp);
  EXPECT_EQ(app.eibi_near_stations, sentinel_stations);
  EXPECT_EQ(app.eibi_search_results, sentinel_stations);
}

// The default model clamps 145 MHz to 74.8 MHz. Tags 0, 1 and 2 are SetFrequency, SetMode with the
// VFO's filter, and SetDataMode, in that order, and only the active VFO's mode changes.
TEST_F(Tuning, TuneToClampsSendsAtOnceAndLeavesTheThrottleNothing) {
  FakeLink fake(app);
  app.vfo().filter = 2;
  app.vfo().is_data_mode = true;
  tune_to(app, 145'000'000, mode_code::fm);
  EXPECT_EQ(app.vfo().frequency, 74'800'000u);
  EXPECT_EQ(app.vfos[0].frequency, 74'800'000u);
  EXPECT_EQ(app.vfo().mode, mode_code::fm);
  EXPECT_EQ(app.vfos[0].mode, mode_code::fm);
  EXPECT_EQ(app.vfos[1].mode, mode_code::usb);
  EXPECT_EQ(app.link.last_sent_frequency, 74'800'000u);

  const auto sent = fake.sent();
  ASSERT_THAT(tags_of(sent), ElementsAre(0, 1, 2));
  EXPECT_EQ(sent[0].get_if<RadioCommand::SetFrequency>()->hz, 74'800'000u);
  EXPECT_EQ(sent[1].get_if<RadioCommand::SetMode>()->mode, mode_code::fm);
  EXPECT_EQ(sent[1].get_if<RadioCommand::SetMode>()->filter, 2);
  EXPECT_EQ(sent[2].get_if<RadioCommand::SetDataMode>()->on, 1);

  // A link step one second later sends nothing, because last_sent_frequency already matches the
  // VFO.
  auto repaint = std::make_shared<RecordingRepaint>();
  run_link_steps(app, LinkContext{repaint}, clock.now() + 1s);
  EXPECT_TRUE(fake.sent().empty());
}

// Unlike set_frequency, tuning to the held frequency still changes the mode, sends all three
// commands, restamps and refreshes the lists.
TEST_F(Tuning, TuneToTheCurrentFrequencyStillSetsTheModeSendsAndRefreshes) {
  FakeLink fake(app);
  app.vfo().frequency = 7'000'500;
  app.eibi_near_stations = sentinel_stations;
  clock.advance(1ms);
  tune_to(app, 7'000'500, mode_code::am);
  EXPECT_EQ(app.vfo().mode, mode_code::am);
  EXPECT_EQ(app.link.last_local_change, clock.now());
  EXPECT_THAT(tags_of(fake.sent()), ElementsAre(0, 1, 2));
  EXPECT_THAT(names(app.eibi_near_stations), ElementsAre("Radio Sept"));
}

// A snapshot of every VFO A field shows recall touches none of them. On a model that tops out at
// 74.8 MHz, 145.5 MHz is kept, so recall does not clamp. Tag 15 is SetPreamp, sent after the three
// tuning commands.
TEST_F(Tuning, RecallMemoryOnVfoBLoadsOnlyTheBFieldsUnclamped) {
  FakeLink fake(app);
  app.selected_radio = RadioModel::Ic7300;
  app.active_vfo = 1;
  const auto a = std::tuple(app.vfos[0].frequency, app.vfos[0].mode, app.vfos[0].filter, app.vfos[0].is_data_mode);
  recall_memory(app, 145'500'000, mode_code::fm, true, 3, 2);

  EXPECT_EQ(std::tuple(app.vfos[0].frequency, app.vfos[0].mode, app.vfos[0].filter, app.vfos[0].is_data_mode), a);
  EXPECT_EQ(app.vfos[1].frequency, 145'500'000u);
  EXPECT_EQ(app.vfos[1].mode, mode_code::fm);
  EXPECT_EQ(app.vfos[1].filter, 3);
  EXPECT_TRUE(app.vfos[1].is_data_mode);
  EXPECT_EQ(app.vfo().frequency, 145'500'000u);
  EXPECT_EQ(app.vfo().mode, mode_code::fm);
  EXPECT_EQ(app.vfo().filter, 3);
  EXPECT_TRUE(app.vfo().is_data_mode);
  EXPECT_EQ(app.preamp, 2);
  EXPECT_EQ(frequency_text(app), "145.500000");
  EXPECT_EQ(app.link.last_sent_frequency, 145'500'000u);

  const auto sent = fake.sent();
  ASSERT_THAT(tags_of(sent), ElementsAre(0, 1, 2, 15));
  EXPECT_EQ(sent[0].get_if<RadioCommand::SetFrequency>()->hz, 145'500'000u);
  EXPECT_EQ(sent[1].get_if<RadioCommand::SetMode>()->filter, 3);
  EXPECT_EQ(sent[2].get_if<RadioCommand::SetDataMode>()->on, 1);
  EXPECT_EQ(sent[3].get_if<RadioCommand::SetPreamp>()->preamp, 2);
}

// With synced false, last_sent_frequency still moves while nothing reaches the FakeLink.
TEST_F(Tuning, WithTheLinkDownNothingIsSent) {
  FakeLink fake(app);
  app.link.synced = false;  // connected, radio not yet heard
  set_frequency(app, 7'050'000);
  tune_to(app, 7'060'000, mode_code::lsb);
  EXPECT_EQ(app.link.last_sent_frequency, 7'060'000u);
  recall_memory(app, 7'070'000, mode_code::cw, false, 1, 0);
  EXPECT_EQ(app.link.last_sent_frequency, 7'070'000u);
  EXPECT_TRUE(fake.sent().empty());

  // An App without a FakeLink has no command_sender, yet tune_to still moves its VFO.
  App unlinked;
  tune_to(unlinked, 7'060'000, mode_code::lsb);
  EXPECT_EQ(unlinked.vfo().frequency, 7'060'000u);
  EXPECT_FALSE(unlinked.link.command_sender);
}

}  // namespace
