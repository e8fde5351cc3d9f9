// The call launcher's loop on a driven clock and a sound layer of the test's
// own (its streams are mixers the test can listen to): event sequences as a
// table, then the device labels, the lookup and the routing status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gui/app/keyer.hpp"
#include "gui/app/link.hpp"
#include "gui/app/link_support.hpp"
#include "gui/app/radio_commands.hpp"
#include "gui/app/sound_catalogue.hpp"
#include "support/temp_dir.hpp"
#include "support/test_audio_files.hpp"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Builds a device whose description can be read, with its maker and driver as given and two output
// channels, so the labels, the lookup and the automatic choice have something to work on.
AudioDevice device(int index, std::string name, std::optional<std::string> maker, std::optional<std::string> driver) {
  AudioDevice d;
  d.index = index;
  d.name = std::move(name);
  d.description = AudioDeviceDescription{std::move(maker), std::move(driver)};
  d.max_output_channels = 2;
  return d;
}
// A device with only an index and a name and no description; the label tests show it gives an
// empty label, and both the lookup and the automatic choice pass over it even when its name would
// match.
AudioDevice unreadable(int index, std::string name) {
  AudioDevice d;
  d.index = index;
  d.name = std::move(name);
  return d;
}

// Devices given by the test; every stream is a mixer with nothing behind it.
class FakeSound final : public KeyerSound {
 public:
  // Returned as they stand by output_devices unless enumeration_fails is set.
  std::vector<AudioDevice> devices;
  // Makes output_devices fail; the routing status then falls back to the default device, even when
  // the chosen one would be present.
  bool enumeration_fails = false;
  // Answered by default_output_device, which is what the routing status shows when no chosen or
  // automatic device applies.
  std::optional<AudioDevice> fallback;
  // When set, open_stream still records the attempt in opened and then fails with this text, which
  // the loop turns into its sound card warning.
  std::optional<std::string> open_error;
  std::vector<std::string> opened;  // the device names, "<défaut>" for the system default
  // One mixer per successful open, in order; audible listens to the last one only.
  std::vector<std::shared_ptr<PlaybackMixer>> mixers;

  Result<std::vector<AudioDevice>> output_devices() override {
    if (enumeration_fails) return fail("enumeration failed");
    return devices;
  }
  std::optional<AudioDevice> default_output_device() override { return fallback; }
  Result<PlaybackStream> open_stream(const AudioDevice* d) override {
    // The index is appended so that two devices sharing a name stay apart, e.g. the second
    // Speakers at index 2 reads "Speakers#2"; a null device stands for the system default.
    opened.push_back(d ? d->name.value_or("?") + "#" + std::to_string(d->index) : "<défaut>");
    if (open_error) return fail(*open_error);
    // A detached stream at 48000 frames per second and two channels: nothing pulls its mixer but
    // the test's own render calls.
    auto stream = PlaybackStream::detached({48000, 2});
    mixers.push_back(stream.mixer());
    return stream;
  }
};

// What the loop looks like from outside: phase, flags, sound, warning.
std::string state_of(const App& app) {
  // The running flag is checked first, so a stopped loop reads "off" whatever phase was left
  // behind.
  std::string s = !app.keyer.keyer_running                            ? "off"
                  : app.keyer.keyer_phase == KeyerPhase::Starting     ? "starting"
                  : app.keyer.keyer_phase == KeyerPhase::Transmitting ? "tx"
                                                                : "rx";
  // The suffixes come in a fixed order (ptt, data, sound, warning), and every expected state in
  // the tables is written in that order.
  if (app.is_transmitting) s += " +ptt";
  if (app.vfo().is_data_mode) s += " +data";
  if (app.keyer.keyer_player) s += " +sound";
  if (app.keyer.keyer_warning) s += " ! " + *app.keyer.keyer_warning;
  return s;
}

// Joins the commands with single spaces, e.g. SetDataMode{1} then SetPtt{1} gives "data1 ptt1";
// any other command shows as its tag number, so an unexpected command still appears in a mismatch.
std::string commands_text(const std::vector<RadioCommand>& commands) {
  std::string out;
  for (const auto& c : commands) {
    if (!out.empty()) out += ' ';
    if (auto* p = c.get_if<RadioCommand::SetPtt>()) out += "ptt" + std::to_string(p->on);
    else if (auto* d = c.get_if<RadioCommand::SetDataMode>()) out += "data" + std::to_string(d->on);
    else out += "tag" + std::to_string(c.tag());
  }
  return out;
}

// A loop under test: an App, a driven clock, a link whose far end the test holds.
struct Loop {
  App app;
  FakeClock clock;
  FakeSound sound;
  RecordingRepaint repaint;
  // Left empty for a loop without a radio, in which case sent() answers an empty string.
  std::optional<FakeLink> link;

  explicit Loop(bool connected = true) {
    if (connected) link.emplace(app);
    app.link.last_local_change = clock.now() - 1h;
  }
  // The clock moves before the tick, so tick(5s) is a frame five seconds after the previous one;
  // with no argument the tick falls at the same instant.
  void tick(ClockDuration after = 0ms) {
    clock.advance(after);
    keyer_tick(app, repaint, sound, clock.now());
  }
  // A transmit report from the radio, taken by the frame's drain.
  void radio_reports(bool transmitting, ClockDuration after) {
    // The report goes through the far end of the link and is drained at the advanced time; the
    // link must be engaged, so only connected sequences may use this.
    clock.advance(after);
    (void)link->events.send(RadioEvent::Transmitting{transmitting});
    drain_radio_events(app, clock.now());
  }
  // The tables expect only the commands since the previous step here, as the empty strings after
  // quiet ticks show.
  std::string sent() { return link ? commands_text(link->sent()) : ""; }
  // Whether the current stream's mixer gives sound now (the decoder runs on its own thread).
  bool audible() {
    if (sound.mixers.empty()) return false;
    // 480 stereo frames, ten milliseconds at 48000 frames per second.
    std::vector<float> block(480 * 2);
    // Up to 2000 blocks a millisecond apart, since the decoder may not have filled the mixer yet;
    // any non-zero sample counts as sound.
    for (int attempt = 0; attempt < 2000; ++attempt) {
      sound.mixers.back()->render(block.data(), 480);
      for (float s : block)
        if (s != 0) return true;
      // Once the player is gone a silent block is final, so a finished phase answers false without
      // waiting out every attempt.
      if (!app.keyer.keyer_player) return false;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
};

class KeyerLoop : public testing::Test {
 protected:
  // The files are written once for every test of the suite: a one-second tone, a ninety-second
  // tone, and a text file named as an MP3 for the decoder error.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    write_tone_mp3("cq.mp3", 1.0);
    write_tone_mp3("long.mp3", 90.0, 8000);
    std::ofstream("notes.mp3") << "pas du son\n";
  }
  // The directory is held by pointer so it lives from the first test of the suite to the last and
  // is removed only afterwards.
  static void TearDownTestSuite() { delete dir_; }
  static TempDir* dir_;
};
TempDir* KeyerLoop::dir_ = nullptr;

// One step of a sequence and what must be seen right after it.
struct Step {
  std::function<void(Loop&)> event;
  // Compared with state_of right after the event.
  std::string state;
  std::string commands;
};
struct Sequence {
  const char* name;
  std::function<void(Loop&)> setup;
  std::vector<Step> steps;
  // False runs the sequence with no link, where nothing may be sent.
  bool connected = true;
};

// Every sequence gets a fresh loop on slot 3, selected, with five seconds of transmit and ten of
// listening; setup runs after these so it can override them, and each failure names the sequence
// and the step.
void run(const Sequence& seq) {
  SCOPED_TRACE(seq.name);
  Loop loop(seq.connected);
  KeyerSlot& slot = loop.app.keyer.keyer_slots[3];
  slot.duration = 5.0f;
  slot.interval = 10.0f;
  loop.app.keyer.keyer_selected_slot = 3;
  if (seq.setup) seq.setup(loop);
  for (std::size_t i = 0; i < seq.steps.size(); ++i) {
    const Step& step = seq.steps[i];
    step.event(loop);
    EXPECT_EQ(state_of(loop.app), step.state) << "step " << i;
    EXPECT_EQ(loop.sent(), step.commands) << "step " << i;
  }
}

auto start = [](Loop& l) { start_keyer(l.app); };
// Returns an event that captures its delay, so the tables read tick(4999ms) as a frame 4999 ms
// later.
auto tick = [](ClockDuration after) { return [after](Loop& l) { l.tick(after); }; };
auto stop = [](Loop& l) { stop_keyer(l.app, l.clock.now()); };
// Writes slot 3 because run selects that slot.
auto path = [](std::string p) { return [p](Loop& l) { l.app.keyer.keyer_slots[3].mp3_path = p; }; };

TEST_F(KeyerLoop, EventSequences) {
#ifdef _WIN32
  // The system's own words for a missing file (wine has its own).
  const std::string no_file = "Fichier audio introuvable : " + AudioFile::open("absent.mp3").error();
#else
  // The system's text for a missing file, after the loop's own prefix.
  const std::string no_file = "Fichier audio introuvable : No such file or directory";
#endif
  // The first sequence traced: the first tick keys with DATA then PTT; 4999 ms later it is still
  // keyed; one more millisecond reaches the five seconds and only PTT drops, DATA staying on
  // through listening; 10 s later it keys again with both; stop sends PTT off then DATA off, and
  // later ticks do nothing.
  const std::vector<Sequence> table = {
      {"start, phase ends, listen, key again, stop",
       nullptr,
       {{start, "starting", ""},
        {tick(0ms), "tx +ptt +data", "data1 ptt1"},
        {tick(4999ms), "tx +ptt +data", ""},
        {tick(1ms), "rx +data", "ptt0"},
        {tick(9999ms), "rx +data", ""},
        {tick(1ms), "tx +ptt +data", "data1 ptt1"},
        {stop, "off", "ptt0 data0"},
        {tick(20s), "off", ""}}},
      {"the radio reports receive during transmit: ignored within the hold-off, then it stops the loop",
       nullptr,
       {{start, "starting", ""},
        {tick(0ms), "tx +ptt +data", "data1 ptt1"},
        {[](Loop& l) { l.radio_reports(false, 400ms); }, "tx +ptt +data", ""},
        {tick(0ms), "tx +ptt +data", ""},
        {[](Loop& l) { l.radio_reports(false, 200ms); }, "tx +data", ""},
        {tick(0ms), "off", "ptt0 data0"}}},
      {"the operator keys during listening: the loop stops and unkeys",
       nullptr,
       {{start, "starting", ""},
        {tick(0ms), "tx +ptt +data", "data1 ptt1"},
        {tick(5s), "rx +data", "ptt0"},
        {[](Loop& l) {
           // Both the flag and the command, as the operator's own keying would give; the next
           // tick, 16 ms later, stops the loop and unkeys both.
           l.app.is_transmitting = true;
           send_command(l.app, RadioCommand::SetPtt{1});
         },
         "rx +ptt +data", "ptt1"},
        {tick(16ms), "off", "ptt0 data0"}}},
      {"a slot without DATA keys PTT only; the stop still sends DATA off",
       [](Loop& l) {
         // With DATA already on at the radio and the slot not asking for it, keying sends PTT
         // alone, yet the stop still ends with data0.
         l.app.keyer.keyer_slots[3].data_mode = false;
         l.app.vfo().is_data_mode = true;  // the radio was in DATA already
       },
       {{start, "starting +data", ""},
        {tick(0ms), "tx +ptt +data", "ptt1"},
        {tick(5s), "rx +data", "ptt0"},
        {tick(10s), "tx +ptt +data", "ptt1"},
        {stop, "off", "ptt0 data0"}}},
      {"a path of blanks is a silent phase and opens no stream",
       path("   "),
       {{start, "starting", ""},
        {tick(0ms), "tx +ptt +data", "data1 ptt1"},
        {[](Loop& l) { EXPECT_TRUE(l.sound.opened.empty()); }, "tx +ptt +data", ""}}},
      {"a missing file at the first phase warns and stays keyed; the next phase clears the warning silently",
       path("absent.mp3"),
       {{start, "starting", ""},
        {tick(0ms), "tx +ptt +data ! " + no_file, "data1 ptt1"},
        {tick(4999ms), "tx +ptt +data ! " + no_file, ""},
        {tick(1ms), "rx +data ! " + no_file, "ptt0"},
        {tick(10s), "tx +ptt +data", "data1 ptt1"}}},
      {"a file that goes missing at a later phase is not reported",
       [](Loop& l) {
         // A copy of the good tone, so the first phase plays before the file is removed during
         // listening.
         std::filesystem::copy_file("cq.mp3", "soon-gone.mp3", std::filesystem::copy_options::overwrite_existing);
         l.app.keyer.keyer_slots[3].mp3_path = "soon-gone.mp3";
       },
       {{start, "starting", ""},
        {tick(0ms), "tx +ptt +data +sound", "data1 ptt1"},
        {tick(5s), "rx +data", "ptt0"},
        {[](Loop&) { std::filesystem::remove("soon-gone.mp3"); }, "rx +data", ""},
        {tick(10s), "tx +ptt +data", "data1 ptt1"}}},
      {"a file that is not MP3 gives the decoder's error",
       path("notes.mp3"),
       {{start, "starting", ""},
        {tick(0ms), "tx +ptt +data ! Erreur décodage MP3 : Error reading the stream. (code 18)", "data1 ptt1"}}},
      {"a sound card that cannot open warns and the phase stays keyed",
       [](Loop& l) {
         l.app.keyer.keyer_slots[3].mp3_path = "cq.mp3";
         // Every phase retries the device, so the warning comes back with each transmit while the
         // keying goes on.
         l.sound.open_error = "Device unavailable";
       },
       {{start, "starting", ""},
        {tick(0ms), "tx +ptt +data ! Initialisation de la carte son échouée : Device unavailable", "data1 ptt1"},
        {tick(5s), "rx +data ! Initialisation de la carte son échouée : Device unavailable", "ptt0"},
        {tick(10s), "tx +ptt +data ! Initialisation de la carte son échouée : Device unavailable", "data1 ptt1"}}},
      {"without a radio the loop cycles, plays and sends nothing",
       path("cq.mp3"),
       {{start, "starting", ""},
        {tick(0ms), "tx +ptt +data +sound", ""},
        {tick(5s), "rx +data", ""},
        {tick(10s), "tx +ptt +data +sound", ""},
        {stop, "off", ""}},
       false},
  };
  // Each sequence stands alone, from a fresh App, clock and sound layer.
  for (const Sequence& seq : table) run(seq);
}

// A ninety-second tone in a ten-second phase: sound is heard while keyed and stops with the
// phase's end.
TEST_F(KeyerLoop, ALongFileIsCutAtThePhaseEnd) {
  Loop loop;
  loop.app.keyer.keyer_slots[0].mp3_path = "long.mp3";
  loop.app.keyer.keyer_slots[0].duration = 10.0f;
  start_keyer(loop.app);
  loop.tick();
  ASSERT_EQ(state_of(loop.app), "tx +ptt +data +sound");
  EXPECT_THAT(loop.sound.opened, ElementsAre("<défaut>"));  // no device holds codec, icom or 7300
  EXPECT_TRUE(loop.audible());
  loop.tick(10s);
  EXPECT_EQ(state_of(loop.app), "rx +data");
  // The mixer of the finished phase is still the last one opened, and it must now give silence.
  EXPECT_FALSE(loop.audible());
}

TEST_F(KeyerLoop, EveryTickAsksForTheNextFrameWithin50ms) {
  Loop loop;
  loop.tick();
  // A stopped loop asks for no next frame; each running tick asks for one 50 ms later, two ticks
  // giving two delays.
  EXPECT_TRUE(loop.repaint.delays().empty());  // not running: nothing
  start_keyer(loop.app);
  loop.tick();
  loop.tick(20ms);
  EXPECT_THAT(loop.repaint.delays(), ElementsAre(50ms, 50ms));
}

// The automatic choice picks the USB codec at index 7; "Speakers (X)" opens the first copy at
// index 1 and "[1]" the second at index 2; a name found nowhere opens the system default.
TEST_F(KeyerLoop, PlaysOnTheChosenDeviceOrTheAutomaticOne) {
  struct Case {
    const char* chosen;
    const char* opened;
  } cases[] = {
      {"Sélection automatique", "USB Audio CODEC#7"},
      {"Speakers (X)", "Speakers#1"},
      {"Speakers (X) [1]", "Speakers#2"},
      {"Ailleurs", "<défaut>"},
  };
  for (const Case& c : cases) {
    Loop loop;
    loop.sound.devices = {device(1, "Speakers", std::nullopt, "X"), device(2, "Speakers", std::nullopt, "X"),
                          device(7, "USB Audio CODEC", std::nullopt, "ALSA")};
    loop.app.keyer.keyer_chosen_device = c.chosen;
    loop.app.keyer.keyer_slots[0].mp3_path = "cq.mp3";
    start_keyer(loop.app);
    loop.tick();
    EXPECT_THAT(loop.sound.opened, ElementsAre(c.opened)) << c.chosen;
  }
}

TEST(KeyerSlotLimits, PhasesAreNeverNegativeOrNotANumber) {
  struct Case {
    float in, duration, interval;
  } cases[] = {
      {5.0f, 5.0f, 5.0f},     {0.0f, 1.0f, 1.0f},          {0.5f, 1.0f, 1.0f},
      {-3.0f, 1.0f, 1.0f},    {90.0f, 60.0f, 90.0f},       {500.0f, 60.0f, 120.0f},
      {NAN, 1.0f, 1.0f},      {INFINITY, 60.0f, 120.0f},   {-INFINITY, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    KeyerSlot slot;
    // Both fields get the same input, so one table row checks each limit: duration between 1 and
    // 60, interval between 1 and 120.
    slot.duration = slot.interval = c.in;
    // The clamp answers true only when it changed something; 5 is the one input inside both
    // ranges, and NaN becomes 1 while infinity takes each upper limit.
    EXPECT_EQ(clamp_keyer_slot(slot), !(c.in == 5.0f)) << c.in;
    EXPECT_EQ(slot.duration, c.duration) << c.in;
    EXPECT_EQ(slot.interval, c.interval) << c.in;
  }
  EXPECT_EQ(keyer_phase_length_of(5.0f), 5s);
  EXPECT_EQ(keyer_phase_length_of(0.25f), 250ms);
  // Zero, negative and NaN lengths all give an empty duration rather than a negative one.
  for (float bad : {-1.0f, NAN, -INFINITY, 0.0f}) EXPECT_EQ(keyer_phase_length_of(bad), 0ns) << bad;
}

// --- Labels and lookup ----------------------------------------------------------------

const std::vector<AudioDevice> devices = {
    device(0, "Speakers", std::nullopt, "X"),
    device(1, "Speakers", std::nullopt, "X"),
    device(2, "Speakers", "", "A"),
    device(3, "USB Audio CODEC", "Burr-Brown", "ALSA"),
    unreadable(4, "Line"),
    device(5, "Mic", "M", "M"),
    device(6, "Plain", "", std::nullopt),
};

TEST(KeyerDevices, LabelsAndSelectorItems) {
  std::vector<std::string> labels;
  // The label is the name then the maker and driver in brackets, joined by " - "; an empty or
  // absent maker is left out, and with neither a bare name remains, e.g. "Plain".
  for (const auto& d : devices) labels.push_back(keyer_device_label(d));
  EXPECT_THAT(labels, ElementsAre("Speakers (X)", "Speakers (X)", "Speakers (A)", "USB Audio CODEC (Burr-Brown - ALSA)",
                                  "", "Mic (M - M)", "Plain"));
  // The automatic item comes first, the unreadable device is left out, and repeated labels are
  // numbered from their second occurrence, the first staying bare.
  EXPECT_THAT(keyer_device_items(devices),
              ElementsAre("Sélection automatique", "Speakers (X)", "Speakers (X) [1]", "Speakers (A)",
                          "USB Audio CODEC (Burr-Brown - ALSA)", "Mic (M - M)", "Plain"));
  const std::vector<AudioDevice> three = {devices[0], devices[1], devices[0]};
  EXPECT_THAT(keyer_device_items(three),
              ElementsAre("Sélection automatique", "Speakers (X)", "Speakers (X) [1]", "Speakers (X) [2]"));
  // A failed enumeration leaves only the automatic item.
  EXPECT_THAT(keyer_device_items(fail("no sound")), ElementsAre("Sélection automatique"));
}

TEST(KeyerDevices, LookupOfSelectorTexts) {
  struct Case {
    const char* text;
    std::optional<std::size_t> found;
  } cases[] = {
      {"Speakers (X)", 0},
      {"Speakers (X) [1]", 1},          // the second copy, as the selector numbers it
      {"Speakers (X) [0]", 0},
      {"  Speakers (X) [+1] ", 1},
      {"Speakers (X) [5]", 2},          // no sixth copy: the first of the other Speakers
      {"Speakers (A)", 2},              // exact, not the first of that base name
      {"Speakers", 0},                  // a bare name: the first candidate
      {"Speakers [2]", 2},              // the third candidate
      {"Speakers [abc]", 0},            // no index: base name Speakers
      {"Speakers (Z) [1]", 1},          // unplugged: the same base name at that place
      {"USB Audio CODEC (Burr-Brown - ALSA)", 3},
      {"Mic (M - M)", 5},
      {"Plain", 6},
      {"Line", std::nullopt},           // its description cannot be read
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"Ailleurs", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(keyer_device_index(devices, c.text), c.found) << c.text;
  // The base name drops blanks, the bracketed part and the number in square brackets, wherever
  // they stand.
  EXPECT_EQ(label_base_name("Speakers (X) [2]"), "Speakers");
  EXPECT_EQ(label_base_name("  Haut-parleurs [1] (HDA)"), "Haut-parleurs");
}

TEST(KeyerDevices, AutomaticChoiceFindsTheRadioCodec) {
  struct Case {
    std::vector<const char*> names;
    std::optional<std::size_t> found;
  } cases[] = {
      {{"Speakers", "USB Audio CODEC"}, 1},
      {{"Speakers", "ICOM IC-705"}, 1},
      {{"hw:PCH,0", "IC-7300 USB"}, 1},
      {{"codec", "Speakers"}, 0},
      {{"Speakers", "Headphones"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<AudioDevice> list;
    // Each device's index is its place in the list, so found is a position.
    for (const char* n : c.names) list.push_back(device(static_cast<int>(list.size()), n, std::nullopt, "ALSA"));
    // The match ignores case and the first matching device wins, as "codec" before Speakers gives
    // 0.
    EXPECT_EQ(icom_device_index(list), c.found) << (c.names.empty() ? "" : c.names.back());
  }
  std::vector<AudioDevice> hidden = {unreadable(0, "USB Audio CODEC"), device(1, "Icom", std::nullopt, "")};
  EXPECT_EQ(icom_device_index(hidden), 1u);  // a device whose description cannot be read is skipped
}

TEST(KeyerDevices, RoutingStatus) {
  struct Case {
    const char* chosen;
    std::vector<AudioDevice> present;
    std::optional<AudioDevice> fallback;
    bool enumeration_fails;
    const char* status;
  } cases[] = {
      {"Sélection automatique", devices, devices[0], false, "Auto (Icom) : USB Audio CODEC (Burr-Brown)"},
      {"Sélection automatique", {devices[0]}, devices[0], false, "Système (Défaut) : Speakers"},
      {"Speakers (X) [1]", devices, devices[3], false, "Manuel : Speakers"},
      {"Mic (M - M)", devices, std::nullopt, false, "Manuel : Mic (M)"},
      {"Débranché", {devices[5]}, devices[5], false, "Système (Défaut) : Mic (M)"},
      {"Speakers (X)", devices, devices[0], true, "Système (Défaut) : Speakers"},
      {"Sélection automatique", {}, std::nullopt, false, "Aucune carte son détectée !"},
  };
  for (const Case& c : cases) {
    FakeSound sound;
    sound.devices = c.present;
    sound.fallback = c.fallback;
    sound.enumeration_fails = c.enumeration_fails;
    App app;
    app.keyer.keyer_chosen_device = c.chosen;
    refresh_routing_status(app, sound);
    EXPECT_EQ(app.keyer.keyer_route_status, c.status) << c.chosen;
  }
}

}  // namespace
