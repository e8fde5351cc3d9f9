/*
 * Tests the bands panel in two layers: pure helpers first, then the drawn panel. The helpers
 * decide whether a schedule time field is on air at a UTC HHMM, turn a clock second into HHMM, and
 * light band buttons by frequency and radio model. The panel tests run bands_panel inside a
 * WidgetFrame on each frame, reading the fixture's clock at that moment. Clicks on band buttons,
 * tabs, memory cards, search results and near rows are checked against the app's VFO and the
 * commands LinkedApp records as sent. The download fixture points the schedule fetch at a local
 * HTTP server and pumps frames until the status receiver is released.
 */
#include "gui/view/bands_window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "database/eibi_download.hpp"
#include "database/store.hpp"
#include "gui/app/schedule_download.hpp"
#include "gui/view/web_search.hpp"
#include "support/linked_app.hpp"
#include "platform/toolkit/ui_context.hpp"
#include "support/fake_ui.hpp"
#include "support/local_http_server.hpp"
#include "support/widget_frame.hpp"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

namespace {

using namespace std::chrono_literals;

// Seconds since 1970 at a UTC time of day on 2026-12-16.
constexpr std::int64_t midnight = 1'797'379'200;
// Adds the time of day to the fixed midnight: at(14, 30) is midnight + 50400 + 1800 = midnight +
// 52200 s.
constexpr std::int64_t at(int hours, int minutes) { return midnight + hours * 3600 + minutes * 60; }

TEST(OnAir, TimeFieldAgainstTheUtcTimeOfDay) {
  struct Case {
    const char* time;
    unsigned now;
    bool on_air;
  };
  // Both ends are inclusive, and a start later than the end wraps past midnight: "2300-0100" is on
  // from 2300 through 2359 and from 0 through 100, so 101 is off. "1300-abc" reads as 1300 to 0,
  // so it is on at 1300 and at 0 but off at 1.
  const Case cases[] = {
      // Across midnight, at each edge and a minute either side.
      {"2300-0100", 2259, false}, {"2300-0100", 2300, true}, {"2300-0100", 2301, true},
      {"2300-0100", 2330, true},  {"2300-0100", 2359, true}, {"2300-0100", 0, true},
      {"2300-0100", 45, true},    {"2300-0100", 59, true},   {"2300-0100", 100, true},
      {"2300-0100", 101, false},  {"2300-0100", 1200, false},
      // Within a day.
      {"1900-1930", 1859, false}, {"1900-1930", 1900, true}, {"1900-1930", 1930, true},
      {"1900-1930", 1931, false},
      // All day, whatever the minute.
      {"0000-2400", 0, true}, {"0000-2400", 1, true}, {"0000-2400", 1200, true}, {"0000-2400", 2359, true},
      // Not two parts: never.
      {"1200", 1200, false}, {"12-13-14", 1300, false}, {"", 0, false}, {"0000-2400-", 1200, false},
      // A part that does not read is 0.
      {"abc-1300", 0, true}, {"abc-1300", 1300, true}, {"abc-1300", 1301, false},
      {"1300-abc", 1300, true}, {"1300-abc", 0, true}, {"1300-abc", 1, false},  // 1300 to 0: across midnight
      {"-", 0, true}, {"-", 1, false},
      {"+0600-+0800", 700, true},
      {" 0600-0800", 700, true}, {" 0600-0800", 801, false},  // " 0600" is 0: 0 to 0800
      {"06:00-08:00", 100, false}, {"06:00-08:00", 0, true},  // both parts 0
      {"++600-0800", 0, true}, {"++600-0800", 700, true}, {"++600-0800", 801, false},
      {"99999999999-0100", 50, true}, {"99999999999-0100", 101, false},  // too large: 0
  };
  // On failure the field and the HHMM are printed, so the failing case can be found in the table.
  for (const Case& c : cases) EXPECT_EQ(eibi_on_air(c.time, c.now), c.on_air) << c.time << " at " << c.now;
}

TEST(OnAir, UtcTimeOfDayFromTheClock) {
  // The result is hours * 100 + minutes of the UTC time of day with the seconds dropped, so 59
  // extra seconds still give 1430 and the 60th wraps to 0.
  EXPECT_EQ(utc_hhmm(at(0, 0)), 0u);
  EXPECT_EQ(utc_hhmm(at(14, 30) + 59), 1430u);
  EXPECT_EQ(utc_hhmm(at(23, 59) + 59), 2359u);
  EXPECT_EQ(utc_hhmm(at(23, 59) + 60), 0u);
  EXPECT_EQ(utc_hhmm(0), 0u);
  EXPECT_EQ(utc_hhmm(-3600), 0u) << "before 1970 counts as 1970";
}

// The labels of the buttons lit at a frequency, among those the model shows.
std::vector<std::string> lit_buttons(RadioModel model, std::uint64_t hz) {
  // Walks band_buttons in table order and skips the VhfUhf group unless the model has it, so
  // expected lists follow that order: at 3.5 MHz "80m" comes before "88m".
  std::vector<std::string> out;
  for (const BandButton& b : band_buttons)
    if ((b.group != BandGroup::VhfUhf || has_vhf_uhf(model)) && band_lit(b, hz)) out.emplace_back(b.label);
  return out;
}

// Each edge is checked one hertz outside and exactly on it, and every edge is inclusive. The star
// flag is both in_band_limits and the tab label, which keeps a trailing space when out of band;
// every lit case in the table is also within limits.
TEST(BandLighting, BothSidesOfEveryEdge) {
  struct Case {
    std::uint64_t hz;
    std::vector<std::string> lit;
    bool star;
  };
  const std::vector<Case> cases = {
      {1'799'999, {}, false},        {1'800'000, {"160m"}, true}, {2'000'000, {"160m"}, true},
      {2'000'001, {}, false},        {3'199'999, {}, false},      {3'200'000, {"88m"}, true},
      {3'499'999, {"88m"}, true},    {3'500'000, {"80m", "88m"}, true},  // two bands share the edge
      {3'500'001, {"80m"}, true},    {3'800'000, {"80m"}, true},  {3'800'001, {}, false},
      {6'499'999, {}, false},        {6'500'000, {"45m"}, true},  {6'700'000, {"45m"}, true},
      {6'700'001, {}, false},        {6'999'999, {}, false},      {7'000'000, {"40m"}, true},
      {7'200'000, {"40m"}, true},    {7'200'001, {}, false},      {10'099'999, {}, false},
      {10'100'000, {"30m"}, true},   {10'150'001, {}, false},     {14'350'000, {"20m"}, true},
      {14'350'001, {}, false},       {18'067'999, {}, false},     {18'168'000, {"17m"}, true},
      {21'450'001, {}, false},       {24'890'000, {"12m"}, true}, {26'959'999, {}, false},
      {26'960'000, {"CB C19"}, true}, {27'410'000, {"CB C19"}, true}, {27'410'001, {}, false},
      {27'552'999, {}, false},       {27'553'000, {"11m DX"}, true}, {27'557'000, {"11m DX"}, true},
      {27'557'001, {}, false},       {27'649'999, {}, false},     {27'650'000, {"SSTV"}, true},
      {27'750'000, {"SSTV"}, true},  {27'750'001, {}, false},     {28'000'000, {"10m"}, true},
      {29'700'001, {}, false},       {50'000'000, {"6m"}, true},  {52'000'001, {}, false},
  };
  // Both models must give the same answers, so lighting below the VHF range and the tab label do
  // not depend on whether the model has VHF/UHF.
  for (RadioModel model : {RadioModel::Ic7300, RadioModel::Ic9700})
    for (const Case& c : cases) {
      EXPECT_EQ(lit_buttons(model, c.hz), c.lit) << c.hz;
      EXPECT_EQ(in_band_limits(model, c.hz), c.star) << c.hz;
      EXPECT_EQ(bands_tab_label(model, c.hz), c.star ? "BANDES ★" : "BANDES ") << c.hz;
    }
}

TEST(BandLighting, VhfUhfOnlyOnTheModelsThatHaveIt) {
  struct Case {
    std::uint64_t hz;
    const char* lit;
  };
  const Case cases[] = {{144'000'000, "2m VHF"},   {146'000'000, "2m VHF"},   {430'000'000, "70cm UHF"},
                        {440'000'000, "70cm UHF"}, {1'240'000'000, "23cm SHF"}, {1'300'000'000, "23cm SHF"}};
  // Each band is checked at both of its edges. It is lit and within limits on the three models
  // that have the group, and neither on the other two.
  for (const Case& c : cases) {
    for (RadioModel m : {RadioModel::Ic705, RadioModel::Ic9700, RadioModel::Ic7100}) {
      EXPECT_THAT(lit_buttons(m, c.hz), ElementsAre(c.lit)) << c.hz;
      EXPECT_TRUE(in_band_limits(m, c.hz)) << c.hz;
    }
    for (RadioModel m : {RadioModel::Ic7300, RadioModel::Ic7610}) {
      EXPECT_THAT(lit_buttons(m, c.hz), IsEmpty()) << c.hz;
      EXPECT_FALSE(in_band_limits(m, c.hz)) << c.hz;
    }
  }
  // One hertz past each edge of the three bands is outside the limits.
  for (std::uint64_t hz : {143'999'999ull, 146'000'001ull, 429'999'999ull, 440'000'001ull, 1'239'999'999ull,
                           1'300'000'001ull})
    EXPECT_FALSE(in_band_limits(RadioModel::Ic9700, hz)) << hz;
}

// Whether any vertex of the last frame has exactly this colour (the inside of a fill).
bool draws_color(const ImDrawData* data, ImU32 color) {
  // Any exact match on any vertex of any command list counts. Another widget drawn in the same
  // colour would therefore also make this true.
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
      if (v.col == color) return true;
  return false;
}

// ASSERT_TRUE inside a void helper returns only from the helper. The calling test carries on after
// a failed import unless it checks for the fatal failure itself.
void write_stations(const std::string& schedule) { ASSERT_TRUE(import_eibi("kHz;x\n" + schedule)); }

// Each test starts from a fresh database and an empty memory list. Member order matters: app binds
// to link.app, and w's lambda uses app, ui and clock, so all three are declared before it. The
// lambda reads clock at every run, so a test moves time by assigning clock before w.run.
class BandsWindow : public testing::Test {
 protected:
  BandsWindow() {
    init_db();
    app.memory_list.clear();
  }
  void select(RightPanelTab tab) {
    // One frame is run so that the new tab's widgets exist before the next click looks for them.
    app.right_panel_tab = tab;
    w.run();
  }

  LinkedApp link;
  App& app = link.app;
  FakeUi ui;
  std::int64_t clock = at(12, 0);
  WidgetFrame w{[this] { bands_panel(app, ui, clock); }, {316, 700}};
};

TEST_F(BandsWindow, BandButtonTunesWithItsMode) {
  // 40m tunes to 7.1 MHz in LSB. The commands go out in order: frequency, then mode with filter 1,
  // then data mode off.
  w.click("40m");
  EXPECT_EQ(app.vfo().frequency, 7'100'000u);
  EXPECT_EQ(app.vfo().mode, mode_code::lsb);
  EXPECT_THAT(link.sent(), ElementsAre("SetFrequency 7100000", "SetMode 0 filter 1", "SetDataMode 0"));
  w.click("CB C19");
  EXPECT_EQ(app.vfo().frequency, 27'185'000u);
  EXPECT_EQ(app.vfo().mode, mode_code::am);
  w.click("88m");
  EXPECT_EQ(app.vfo().frequency, 3'420'000u);
}

TEST_F(BandsWindow, VhfUhfGroupDrawnOnlyForTheModelsThatHaveIt) {
  {
    // The block limits targets to the frame drawn for Ic7300, where the 2m VHF button is absent
    // and SSTV is present.
    ClickTargets targets;  // what this model's frames draw
    app.selected_radio = RadioModel::Ic7300;
    w.run();
    EXPECT_FALSE(targets.find("2m VHF"));
    EXPECT_TRUE(targets.find("SSTV"));
  }
  app.selected_radio = RadioModel::Ic9700;
  w.click("2m VHF");
  EXPECT_EQ(app.vfo().frequency, 145'500'000u);
  EXPECT_EQ(app.vfo().mode, mode_code::fm);
}

TEST_F(BandsWindow, TabsSwitchTheUpperFrame) {
  w.click("MEM.");
  EXPECT_EQ(app.right_panel_tab, RightPanelTab::Memories);
  w.click("EIBI");
  EXPECT_EQ(app.right_panel_tab, RightPanelTab::Eibi);
  // 14.074 MHz lies inside 20m, so the bands tab label carries the star that the click looks for.
  app.vfo().frequency = 14'074'000;
  w.click("BANDES ★");
  EXPECT_EQ(app.right_panel_tab, RightPanelTab::Bands);
}

TEST_F(BandsWindow, MemoryCardsRecallUnclampedAndHighlightWithin1kHz) {
  // The fields run id, category, name, frequency, mode, data flag, filter and preamp, as the
  // recall below reads them back.
  app.memory_list = {
      {1, "b", "Basse", 10'000, mode_code::cw, true, 2, 1},  // below the radio's range: recalled as stored
      {2, "B", "Majuscule", 7'101'000, mode_code::usb, false, 3, 2},
  };
  select(RightPanelTab::Memories);
  app.vfo().frequency = 7'100'000;
  w.run();
  // 7'100'000 is exactly 1000 Hz from the 7'101'000 card. The highlight limit is therefore
  // inclusive.
  EXPECT_TRUE(draws_color(w.imgui().draw_data(), premultiplied(14, 50, 16, 40))) << "1000 Hz away: highlighted";
  app.vfo().frequency = 7'099'999;
  w.run();
  EXPECT_FALSE(draws_color(w.imgui().draw_data(), premultiplied(14, 50, 16, 40))) << "1001 Hz away: not";

  // Recalling the 10 kHz card sets the current VFO and vfos[0], mode, data flag, filter and
  // preamp. It sends four commands in that order.
  w.click("memory 0");
  EXPECT_EQ(app.vfo().frequency, 10'000u);
  EXPECT_EQ(app.vfos[0].frequency, 10'000u);
  EXPECT_EQ(app.vfo().mode, mode_code::cw);
  EXPECT_TRUE(app.vfo().is_data_mode);
  EXPECT_EQ(app.vfo().filter, 2);
  EXPECT_EQ(app.preamp, 1);
  EXPECT_THAT(link.sent(),
              ElementsAre("SetFrequency 10000", "SetMode 3 filter 2", "SetDataMode 1", "SetPreamp 1"));
}

TEST_F(BandsWindow, CategoriesInByteOrderLetterCaseApart) {
  // "B" (0x42) sorts before "b" (0x62): the upper-case card comes first.
  app.memory_list = {{1, "b", "petite", 5'000'000, 2, false, 1, 0}, {2, "B", "grande", 6'000'000, 2, false, 1, 0}};
  select(RightPanelTab::Memories);
  w.run();
  const auto upper = w.rect("memory 1");
  const auto lower = w.rect("memory 0");
  ASSERT_TRUE(upper && lower);
  EXPECT_LT(upper->Min.y, lower->Min.y);
  // The gap between the first card's bottom and the second card's top must exceed 20 pixels, which
  // is taken as room for a heading.
  EXPECT_GT(lower->Min.y - upper->Max.y, 20) << "a heading of its own between them";
}

TEST_F(BandsWindow, EnterInTheSearchFieldSearchesClickingElsewhereDoesNot) {
  write_stations("15300;0600-0700;;F;RFI Afrique;F;Af\n6070;0000-2400;;D;Channel 292;E;Eu\n");
  select(RightPanelTab::Eibi);
  app.vfo().frequency = 6'070'000;

  // Typing only sets the search text. The search runs on Enter or on the search button, not when
  // the field loses focus.
  w.click("eibi search field");
  w.imgui().io().AddInputCharactersUTF8("RFI");
  w.run();
  EXPECT_EQ(app.eibi_search_text, "RFI");
  w.click(Point{150, 690});  // away from every widget: the field loses the focus without Enter
  EXPECT_THAT(app.eibi_search_results, IsEmpty());

  w.click("eibi search field");
  ImGuiIO& io = w.imgui().io();
  // Enter is pressed through the key map on key index 13 for one frame and released on the next.
  io.KeyMap[ImGuiKey_Enter] = 13;
  io.KeysDown[13] = true;
  w.run();
  w.imgui().io().KeysDown[13] = false;
  w.run();
  ASSERT_EQ(app.eibi_search_results.size(), 1u);
  EXPECT_EQ(app.eibi_search_results[0].station, "RFI Afrique");
  // The same Enter also refreshes the near list for the VFO at 6.07 MHz, which is why the
  // always-on station shows there.
  ASSERT_EQ(app.eibi_near_stations.size(), 1u);
  EXPECT_EQ(app.eibi_near_stations[0].station, "Channel 292");

  app.eibi_search_text = "6070";  // kHz: 10 kHz around
  w.click("🔍");
  ASSERT_EQ(app.eibi_search_results.size(), 1u);
  EXPECT_EQ(app.eibi_search_results[0].station, "Channel 292");

  // A result row tunes to the station's frequency in AM.
  w.click("eibi result 0");
  EXPECT_EQ(app.vfo().frequency, 6'070'000u);
  EXPECT_EQ(app.vfo().mode, mode_code::am);
}

TEST_F(BandsWindow, NearListShowsOnAirFromTheClockAndTunes) {
  write_stations("9420;2300-0100;;GRC;Voice of Greece;G;Eu\n");
  app.vfo().frequency = 9'420'000;
  app.eibi_near_stations = eibi_near(app.vfo().frequency);
  ASSERT_EQ(app.eibi_near_stations.size(), 1u);
  const ImU32 on_air_fill = premultiplied(15, 53, 17, 45);
  struct Case {
    std::int64_t clock;
    bool on_air;
  };
  // The schedule runs 2300-0100. So 23:30 and 00:45 fall inside, while 01:01, 12:00 and 22:59 fall
  // outside, matching the clock-driven on-air fill.
  for (const Case& c : {Case{at(23, 30), true}, Case{at(0, 45), true}, Case{at(1, 1), false},
                        Case{at(12, 0), false}, Case{at(22, 59), false}}) {
    clock = c.clock;
    w.run();
    EXPECT_EQ(draws_color(w.imgui().draw_data(), on_air_fill), c.on_air) << c.clock;
  }

  // The VFO is 1.5 kHz off the station, and the click still tunes exactly to the station's
  // frequency.
  app.vfo().frequency = 9'421'500;
  w.click("near station 0");
  EXPECT_EQ(app.vfo().frequency, 9'420'000u);
  EXPECT_EQ(app.vfo().mode, mode_code::am);
}

TEST_F(BandsWindow, InfoButtonsSearchTheStationOnTheWeb) {
  write_stations("9420;2300-0100;;GRC;Radio Été & Co;G;Eu\n");
  app.memory_list = {{7, "SWL", "Voix d'Été", 9'421'999, mode_code::am, false, 1, 0},
                     {8, "SWL", "Trop loin", 9'417'999, mode_code::am, false, 1, 0}};
  app.vfo().frequency = 9'420'000;
  app.eibi_near_stations = eibi_near(app.vfo().frequency);
  w.run();
  // The first card is 1999 Hz from the VFO and is listed; the second is 2001 Hz away and is not.
  EXPECT_FALSE(w.rect("near memory 1")) << "2001 Hz away is not near";

  w.click("near memory info 0");
  w.click("near station info 0");
  // Each info button opens the search address built from its name and frequency, in click order,
  // through ui.
  EXPECT_THAT(ui.record().urls, ElementsAre(station_search_address("Voix d'Été", 9'421'999),
                                   station_search_address("Radio Été & Co", 9'420'000)));
  EXPECT_EQ(app.vfo().frequency, 9'420'000u) << "the info buttons do not tune";

  // Clicking the memory row itself, unlike its info button, tunes to the stored frequency.
  w.click("near memory 0");
  EXPECT_EQ(app.vfo().frequency, 9'421'999u);
}

// --- Schedule download from the window --------------------------------------------------

std::string excerpt() {
  // Binary mode keeps the file's bytes as they are. A missing file yields an empty string rather
  // than an error.
  std::ifstream file(std::string(STATION_SOURCE_DIR) + "/tests/database/data/sked-excerpt.csv", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<EibiStation> table() {
  std::vector<EibiStation> out;
  auto db = open_db();
  // Rows are read in id order, so two tables compare equal only with the same rows in the same
  // order. A failing step ends the loop through value_or(false), and value() throws on a row that
  // does not convert.
  auto st = Statement::prepare(*db, "SELECT frequency, station, time, language, target FROM eibi ORDER BY id");
  while (st->step().value_or(false)) out.push_back(eibi_station_from_row(*st).value());
  return out;
}

class BandsDownload : public BandsWindow {
 protected:
  // Each download test starts from one old station at 9999 kHz, a VFO at 690 kHz and the schedule
  // tab shown.
  BandsDownload() {
    write_stations("9999;0000-2400;;F;Ancienne;F;Eu\n");
    app.vfo().frequency = 690'000;
    select(RightPanelTab::Eibi);
  }
  // The destructor waits before the members go away.
  ~BandsDownload() override { wait_idle(); }  // no thread left writing into the folder

  // Frames until the download is over.
  bool wait_idle() {
    // Up to 500 frames spaced 10 ms apart, about five seconds. It returns false if the receiver is
    // still held after that.
    for (int i = 0; i < 500 && app.eibi_status_receiver; ++i) {
      std::this_thread::sleep_for(10ms);
      w.run();
    }
    return !app.eibi_status_receiver;
  }
};

TEST_F(BandsDownload, SpinnerWhileRunningThenTheListsShowTheNewSchedule) {
  // The server holds its answer for 400 ms so the running state can be observed.
  LocalHttpServer server(LocalHttpServer::ok(excerpt()), 400ms);
  use_eibi_server(server.base_url());
  w.click("📥 Télécharger");
  // The default address is restored right after the click, so the download must already hold the
  // local server's address.
  use_eibi_server(eibi_base_url());
  ASSERT_TRUE(app.eibi_status_receiver) << "running: the spinner stands in for the button";
  w.run();
  EXPECT_THAT(ui.record().repaints_after, Not(IsEmpty())) << "frames keep coming while it runs";

  // The first text arrives while the server holds its answer.
  for (int i = 0; i < 100 && app.eibi_download_status.empty(); ++i) {
    std::this_thread::sleep_for(5ms);
    w.run();
  }
  EXPECT_EQ(app.eibi_download_status, "Téléchargement de la base EiBi (A26)...");
  // A press where the button was starts nothing: the spinner is there now.
  w.click(w.at("📥 Télécharger"));
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(server.requests().size(), 1u) << "one download, one writer";

  EXPECT_EQ(app.eibi_download_status, "Succès ! 10 stations enregistrées.");
  EXPECT_EQ(table().size(), 10u);
  ui.record().repaints_after.clear();
  w.run();
  // Once idle, a frame asks for no further repaint.
  EXPECT_THAT(ui.record().repaints_after, IsEmpty()) << "idle again: no more frames asked";
  EXPECT_GE(ui.handle_repaints(), 3) << "a repaint after each text";
  // Refreshed when the download ended: 690 kHz and what lies 100 kHz around it.
  ASSERT_EQ(app.eibi_near_stations.size(), 1u);
  EXPECT_EQ(app.eibi_near_stations[0].station, "Rádio Clube do Pará");
  std::vector<std::string> found;
  for (const EibiStation& s : app.eibi_search_results) found.push_back(s.station);
  EXPECT_THAT(found, ElementsAre("China Radio Int.", "Rádio Clube do Pará", "R.Algiers Int."));

  // The text stays beside the button; another press runs a new download.
  w.run();
  EXPECT_EQ(app.eibi_download_status, "Succès ! 10 stations enregistrées.");
  LocalHttpServer again(LocalHttpServer::ok(excerpt()));
  use_eibi_server(again.base_url());
  w.click("📥 Télécharger");
  use_eibi_server(eibi_base_url());
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(again.requests().size(), 1u);
  EXPECT_EQ(app.eibi_download_status, "Succès ! 10 stations enregistrées.");
}

// A 404 answer leaves the stored rows as they were. The near list stays empty because nothing
// filled it.
TEST_F(BandsDownload, NotFoundLeavesTheTableAndSaysSo) {
  const std::vector<EibiStation> before = table();
  LocalHttpServer server(LocalHttpServer::answer(404, "Not Found", "absent"));
  use_eibi_server(server.base_url());
  w.click("📥 Télécharger");
  use_eibi_server(eibi_base_url());
  ASSERT_TRUE(wait_idle());
  EXPECT_THAT(app.eibi_download_status, StartsWith("Erreur réseau : "));
  EXPECT_EQ(table(), before);
  EXPECT_THAT(app.eibi_near_stations, IsEmpty());
  w.run();
  EXPECT_THAT(app.eibi_download_status, StartsWith("Erreur réseau : ")) << "still shown beside the button";
}

TEST_F(BandsDownload, UnreachableServerEndsTheDownloadWhateverTheTab) {
  // A port with nothing listening makes the connection fail at once.
  use_eibi_server("http://127.0.0.1:" + std::to_string(LocalHttpServer::closed_port()));
  w.click("📥 Télécharger");
  use_eibi_server(eibi_base_url());
  // While on another tab the download must still end, which wait_idle checks through the released
  // receiver.
  select(RightPanelTab::Bands);  // the channel is drained on every tab
  ASSERT_TRUE(wait_idle());
  EXPECT_THAT(app.eibi_download_status, StartsWith("Erreur réseau : "));
  // The failure keeps the single station the fixture wrote.
  EXPECT_EQ(table().size(), 1u);
}

}  // namespace

namespace {

// The near-frequency list at the window's start-up and minimum size (316 x 488)
// and in a taller window: its scroll area never reaches past the window, so the
// wheel brings every row into sight; with room it keeps its 280 pixels.
TEST(BandsWindowSize, EveryNearRowScrollsIntoSightAtTheSmallestSize) {
  LinkedApp link;  // in a folder of its own
  App& app = link.app;
  init_db();
  std::string schedule;
  // Twelve always-on stations cycle over 9419, 9420 and 9421 kHz, all near the 9420 kHz VFO.
  for (int i = 0; i < 12; ++i) schedule += fmt::format("{};0000-2400;;FRA;Station {};F;Eu\n", 9419 + i % 3, i);
  write_stations(schedule);
  for (const Size size : {Size{316, 488}, Size{316, 900}}) {
    app.memory_list = {{1, "SWL", "Proche", 9'420'500, mode_code::am, false, 1, 0}};
    app.vfo().frequency = 9'420'000;
    app.eibi_near_stations = eibi_near(app.vfo().frequency);
    ASSERT_EQ(app.eibi_near_stations.size(), 12u);
    FakeUi ui;
    WidgetFrame w{[&] { bands_panel(app, ui, at(12, 0)); }, size};
    w.run();
    const ImRect list = *w.rect("near list");
    // The list's bottom must stay within the window less its bottom padding.
    EXPECT_LE(list.Max.y, size.height - ImGui::GetStyle().WindowPadding.y) << size.height << ": past the window";
    if (size.height > 800) EXPECT_EQ(list.GetHeight(), 280.0f) << "with room, the same 280 pixels";

    const std::string last = "near station 11";
    // Scrolls one wheel step per frame with the mouse over the list's centre, for up to 60 frames.
    // It stops once the last row's bottom is inside the list.
    for (int turn = 0; turn < 60 && !(w.rect(last) && w.rect(last)->Max.y <= list.Max.y); ++turn) {
      w.imgui().io().MouseWheel = -1.0f;
      w.run(Point{list.GetCenter().x, list.GetCenter().y});
    }
    ASSERT_TRUE(w.rect(last)) << size.height << ": the last row never came into sight";
    EXPECT_LE(w.rect(last)->Max.y, list.Max.y);
    // Clicking the scrolled-in row tunes to that station's frequency.
    w.click(w.at(last));
    EXPECT_EQ(app.vfo().frequency, app.eibi_near_stations[11].frequency) << size.height;
  }
}

}  // namespace
