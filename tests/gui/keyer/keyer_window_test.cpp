// The call launcher window on a headless context, clicked as an operator
// would: slots, upload and length, device choice, loop button. The database
// is a real file in a temporary folder; the sound layer and the file dialog
// are the test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database/store.hpp"
#include "gui/app/link_support.hpp"
#include "gui/app/settings_keys.hpp"
#include "gui/keyer/keyer_files.hpp"
#include "gui/keyer/keyer_window.hpp"
#include "support/widget_frame.hpp"
#include "support/temp_dir.hpp"
#include "support/test_audio_files.hpp"

namespace {

using ::testing::HasSubstr;

// Builds a device that reports two output channels, with an empty first description field and the
// given driver in the second; ChoosingTheSecondOfTwoEqualLabels relies on the index to tell two
// identical name and driver pairs apart.
AudioDevice device(int index, std::string name, std::optional<std::string> driver) {
  AudioDevice d;
  d.index = index;
  d.name = std::move(name);
  d.description = AudioDeviceDescription{std::nullopt, std::move(driver)};
  d.max_output_channels = 2;
  return d;
}

// Sound layer fed from the public devices vector. Each listing is counted so a test can show that
// a frame listed nothing. The default device is the first one listed, or none when the list is
// empty. Streams open detached with 48000 and 2, and a re-scan only counts.
class ListedSound final : public KeyerSound {
 public:
  std::vector<AudioDevice> devices;
  int listings = 0;
  // The vector is read at each call, so a test that swaps devices between calls sees the new list
  // at the next listing.
  Result<std::vector<AudioDevice>> output_devices() override {
    ++listings;
    return devices;
  }
  std::optional<AudioDevice> default_output_device() override {
    if (devices.empty()) return std::nullopt;
    return devices.front();
  }
  Result<PlaybackStream> open_stream(const AudioDevice*) override { return PlaybackStream::detached({48000, 2}); }
  int rescans = 0;
  void rescan() override { ++rescans; }
};

// Each test gets a fresh database, a music folder holding a tone that lasts 2.0 s, and a scripted
// dialog. Several tests expect that tone's duration within 0.03 s.
class KeyerWindow : public testing::Test {
 protected:
  // Members are built before this body runs, so the folder and the tone are written after the
  // first frame the WidgetFrame draws.
  KeyerWindow() {
    init_db();
    std::filesystem::create_directory("music");
    write_tone_mp3("music/cq.mp3", 2.0);
  }

  // Reads the whole settings map back from the database at each call, so it sees what the window
  // saved. A missing key gives "<absent>", which no saved value in these tests equals.
  std::string stored(const std::string& key) {
    const SettingsMap settings = load_settings();
    auto it = settings.find(key);
    return it == settings.end() ? "<absent>" : it->second;
  }

  TempDir dir;
  App app;
  ListedSound sound;
  FakeClock clock;
  // Answers are consumed front first; the order matches the clicks on "Uploader" that follow.
  std::vector<Result<std::optional<std::string>>> picks;  // what the dialog answers, in turn
  // Declared after sound, clock and picks because the lambda uses them and runs at every frame,
  // including any frame run while w is built. Services are rebuilt each frame, so clock.now() is
  // sampled anew every time.
  WidgetFrame w{[this] {
                  KeyerWindowServices services{sound,
                                               [this]() -> Result<std::optional<std::string>> {
                                                 // With the queue empty the dialog answers "nothing
                                                 // picked", the same as a cancel, so an unscripted
                                                 // click changes nothing.
                                                 if (picks.empty()) return std::optional<std::string>{};
                                                 auto answer = picks.front();
                                                 picks.erase(picks.begin());
                                                 return answer;
                                               },
                                               clock.now()};
                  keyer_window_frame(app, services);
                },
                {717, 412}};
};

// While the loop runs, a slot click leaves both the selection and the warning as they were.
// Stopping sends PTT off and then data mode off, and only after that does a slot click select and
// clear the warning.
TEST_F(KeyerWindow, SlotClicksAreIgnoredWhileTheLoopRuns) {
  // A warning set beforehand lets the test tell an ignored click, which keeps it, from a handled
  // one, which clears it.
  app.keyer.keyer_warning = "ancien";
  w.click("▶ DÉMARRER LA BOUCLE");
  EXPECT_TRUE(app.keyer.keyer_running);
  EXPECT_EQ(app.keyer.keyer_phase, KeyerPhase::Starting);
  w.click("slot 5");
  EXPECT_EQ(app.keyer.keyer_selected_slot, 0u);
  EXPECT_EQ(app.keyer.keyer_warning, "ancien");

  // The link is made after the start, and the expectation below lists only the two commands of the
  // stop.
  FakeLink link(app);
  w.click("■ ARRÊTER LA BOUCLE");
  EXPECT_FALSE(app.keyer.keyer_running);
  // Only command kinds are compared, in order: PTT released first, then data mode left.
  EXPECT_EQ(tags_of(link.sent()), (std::vector<std::uint8_t>{RadioCommand(RadioCommand::SetPtt{0}).tag(),
                                                             RadioCommand(RadioCommand::SetDataMode{0}).tag()}));
  w.click("slot 5");
  EXPECT_EQ(app.keyer.keyer_selected_slot, 5u);
  EXPECT_EQ(app.keyer.keyer_warning, std::nullopt);
}

// A name with a leading dash, quotes and a $( ) sequence is copied under samples/ unchanged. The
// copy is measured, the warning is cleared, and both the path and the duration are saved under the
// slot-0 keys.
TEST_F(KeyerWindow, UploadCopiesAwkwardNamesIntoSamplesAndMeasuresThem) {
  const std::string awkward = "music/-l'appel \"cq\" $(x).mp3";
  std::filesystem::copy_file("music/cq.mp3", awkward);
  // The dialog answers with the absolute path, while the slot keeps the relative samples/ path.
  const std::string picked = (dir.path() / awkward).string();
  picks = {std::optional<std::string>{picked}};
  app.keyer.keyer_warning = "ancien";
  w.click("Uploader");
  const std::string expected = "samples/-l'appel \"cq\" $(x).mp3";
  EXPECT_TRUE(std::filesystem::is_regular_file(expected));
  EXPECT_EQ(app.keyer.keyer_slots[0].mp3_path, expected);
  EXPECT_NEAR(app.keyer.keyer_slots[0].duration, 2.0f, 0.03f);
  EXPECT_EQ(app.keyer.keyer_warning, std::nullopt);
  EXPECT_EQ(stored("keyer_mp3path_0"), expected);
  // The saved duration is compared as float_text of the slot's value, so both sides use the same
  // formatting.
  EXPECT_EQ(stored("keyer_duration_0"), float_text(app.keyer.keyer_slots[0].duration));

  // Uploading again replaces the copy; a 90 s file is stored as measured, then the slider brings it to 60.
  write_tone_mp3(awkward, 90.0, 8000);
  // The same pick again overwrites the earlier copy; the file sizes being equal shows the 90 s
  // content replaced the 2 s one.
  picks = {std::optional<std::string>{picked}};
  w.click("Uploader");
  EXPECT_EQ(std::filesystem::file_size(expected), std::filesystem::file_size(awkward));
  // The upload frame stores 90 s as measured; the next frame's slider brings it to its top, 60,
  // and saves "60".
  w.run();
  EXPECT_EQ(app.keyer.keyer_slots[0].duration, 60.0f);
  EXPECT_EQ(stored("keyer_duration_0"), "60");
}

// Each failed pick (cancel, missing dialog program, a folder, a missing file) leaves the slot's
// path at "avant.mp3" and sets no warning, even when the dialog itself reported an error.
TEST_F(KeyerWindow, UploadFailuresLeaveTheSlotAlone) {
  app.keyer.keyer_slots[0].mp3_path = "avant.mp3";
  struct Case {
    const char* name;
    Result<std::optional<std::string>> pick;
  } cases[] = {
      {"cancelled", std::optional<std::string>{}},
      {"no dialog program", fail("Dialogue de fichier indisponible (zenity) : No such file or directory")},
      {"a folder name", std::optional<std::string>{(dir.path() / "music" / "..").string()}},
      {"a file that does not exist", std::optional<std::string>{(dir.path() / "absent.mp3").string()}},
  };
  for (const Case& c : cases) {
    picks = {c.pick};
    w.click("Uploader");
    EXPECT_EQ(app.keyer.keyer_slots[0].mp3_path, "avant.mp3") << c.name;
    EXPECT_EQ(app.keyer.keyer_warning, std::nullopt) << c.name;
  }
  // The missing file leaves nothing behind in samples/.
  EXPECT_FALSE(std::filesystem::exists("samples/absent.mp3"));

  // A file stands where the folder should be: said, and nothing changes.
  std::filesystem::remove_all("samples");
  // A regular file named samples keeps the folder from being made. The slot stays unchanged and
  // the warning begins with the folder message.
  std::ofstream("samples") << "x";
  picks = {std::optional<std::string>{(dir.path() / "music/cq.mp3").string()}};
  w.click("Uploader");
  EXPECT_EQ(app.keyer.keyer_slots[0].mp3_path, "avant.mp3");
  EXPECT_THAT(app.keyer.keyer_warning.value_or(""), HasSubstr("Impossible de créer le dossier 'samples' : "));
}

// The destination is a link to a file outside the folder. copy_into_samples puts a regular file in
// its place, and the outside file keeps "keep me".
TEST_F(KeyerWindow, CopiesNeverLeaveTheSamplesFolder) {
  // A link planted at the destination is replaced, not written through.
  std::filesystem::create_directory("samples");
  std::ofstream("outside.mp3") << "keep me";
  std::filesystem::create_symlink(dir.path() / "outside.mp3", "samples/cq.mp3");
  // The outer result tells success; the inner optional holds the relative destination, or nothing
  // when no copy was made.
  const auto copied = copy_into_samples(dir.path() / "music/cq.mp3");
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->value_or(""), "samples/cq.mp3");
  EXPECT_FALSE(std::filesystem::is_symlink("samples/cq.mp3"));
  std::ifstream outside("outside.mp3");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(outside), {}), "keep me");
  // The file already in the folder is its own copy.
  EXPECT_EQ(copy_into_samples(dir.path() / "samples/cq.mp3")->value_or(""), "samples/cq.mp3");
  EXPECT_TRUE(std::filesystem::is_regular_file("samples/cq.mp3"));
}

#ifndef _WIN32
// The path goes into the settings as text: a name that is not UTF-8 (here an
// overlong "/") is not copied at all.
TEST_F(KeyerWindow, NamesThatAreNotUtf8AreNotCopied) {
  const std::string name = "cq\xC0\xAF.mp3";
  std::filesystem::copy_file(dir.path() / "music/cq.mp3", dir.path() / "music" / name);
  // This counts as a success with nothing copied, not as an error, so the caller sees no failure.
  const auto copied = copy_into_samples(dir.path() / "music" / name);
  ASSERT_TRUE(copied);
  EXPECT_EQ(*copied, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path("samples") / name));
}
#endif

// Measuring a missing file warns and keeps 7.0. A file that is not sound keeps 7.0 without a
// warning. Only the real 2 s tone changes the duration and saves it.
TEST_F(KeyerWindow, MeasureReportsOnlyAFileThatCannotBeOpened) {
  app.keyer.keyer_slots[0].mp3_path = "absent.mp3";
  app.keyer.keyer_slots[0].duration = 7.0f;
  w.click("Calculer");
  EXPECT_EQ(app.keyer.keyer_warning, "Fichier introuvable pour le calcul");
  EXPECT_EQ(app.keyer.keyer_slots[0].duration, 7.0f);

  std::ofstream("notes.mp3") << "pas du son";
  app.keyer.keyer_slots[0].mp3_path = "notes.mp3";
  w.click("Calculer");
  EXPECT_EQ(app.keyer.keyer_warning, std::nullopt);
  EXPECT_EQ(app.keyer.keyer_slots[0].duration, 7.0f);

  app.keyer.keyer_slots[0].mp3_path = "music/cq.mp3";
  w.click("Calculer");
  EXPECT_NEAR(app.keyer.keyer_slots[0].duration, 2.0f, 0.03f);
  EXPECT_EQ(stored("keyer_duration_0"), float_text(app.keyer.keyer_slots[0].duration));
}

// Values outside the sliders' ranges are clamped when the window is drawn: duration 0.2 rises to 1
// and interval 500 falls to 120, and both are saved as "1" and "120".
TEST_F(KeyerWindow, ShownValuesOutOfRangeAreBroughtInAndSaved) {
  app.keyer.keyer_selected_slot = 4;
  app.keyer.keyer_slots[4].duration = 0.2f;
  app.keyer.keyer_slots[4].interval = 500.0f;
  w.run();
  EXPECT_EQ(app.keyer.keyer_slots[4].duration, 1.0f);
  EXPECT_EQ(app.keyer.keyer_slots[4].interval, 120.0f);
  EXPECT_EQ(stored("keyer_duration_4"), "1");
  EXPECT_EQ(stored("keyer_interval_4"), "120");
  // Nothing changed, nothing saved.
  ASSERT_TRUE(upsert_settings({{"keyer_label_4", "marqueur"}}));
  w.run();
  EXPECT_EQ(stored("keyer_label_4"), "marqueur");
}

// Two devices share the name and driver "Speakers (X)", so the chosen text carries the index,
// "[1]". The automatic route picks the USB codec before any choice is made.
TEST_F(KeyerWindow, ChoosingTheSecondOfTwoEqualLabels) {
  sound.devices = {device(0, "Speakers", "X"), device(1, "Speakers", "X"), device(2, "USB Audio CODEC", "ALSA")};
  refresh_routing_status(app, sound);
  EXPECT_EQ(app.keyer.keyer_route_status, "Auto (Icom) : USB Audio CODEC");
  // Two more frames with the selector closed must not list devices again.
  const int listings = sound.listings;
  w.run();
  w.run();
  EXPECT_EQ(sound.listings, listings);  // drawing the closed selector lists nothing

  w.click("device combo");
  // The extra frame opens the popup, so its items have rectangles before one is clicked.
  w.run();
  ASSERT_TRUE(w.rect("device item 2"));
  w.click("device item 2");
  EXPECT_EQ(app.keyer.keyer_chosen_device, "Speakers (X) [1]");
  EXPECT_EQ(app.keyer.keyer_route_status, "Manuel : Speakers");
  EXPECT_EQ(stored("keyer_chosen_device"), "Speakers (X) [1]");

  // Unplugged: the re-scan reads the devices again and says where the sound goes now.
  EXPECT_EQ(sound.rescans, 0);
  // After the re-scan the chosen Speakers device is no longer listed, and the status names Casque,
  // which is the first and therefore the default device.
  sound.devices = {device(5, "Casque", "ALSA")};
  w.click("rescan");
  EXPECT_EQ(sound.rescans, 1);
  EXPECT_EQ(app.keyer.keyer_route_status, "Système (Défaut) : Casque");
}

}  // namespace

namespace {

// Long texts in the 340-pixel column: the warning and the routing status wrap
// inside it, and the narrow path field's tip holds the whole path.
TEST_F(KeyerWindow, LongTextsShowWhole) {
  // The path, status and warning are each longer than the 340-pixel column, so wrapping and the
  // tip can be measured.
  const std::string path = "samples/tone_enregistree_pour_la_balise_du_dimanche_matin.mp3";
  app.keyer.keyer_slots[0].mp3_path = path;
  app.keyer.keyer_route_status = "Manuel : Haut-parleurs intégrés (Realtek High Definition Audio) [2]";
  app.keyer.keyer_warning = "Lecture impossible : Error reading the stream, the file may be damaged or truncated";
  w.run();
  const ImRect column = *w.rect("config column");
  for (const char* text : {"warning", "route status"}) {
    const ImRect r = *w.rect(text);
    EXPECT_LE(r.Max.x, column.Max.x) << text << " cut at the column's edge";
    // A height over 1.5 lines means the text wrapped instead of running past the edge.
    EXPECT_GT(r.GetHeight(), 1.5f * ImGui::GetTextLineHeight()) << text << " on more than one line";
  }

  // Two hovered frames, because ImGui shows a tip only once the pointer has been over an item for
  // a frame.
  w.run(w.at("mp3 path"));
  w.run(w.at("mp3 path"));
  // FindWindowByName and CalcTextSize work on ImGui's current context, which must be the frame's
  // own.
  ImGui::SetCurrentContext(w.imgui().context());
  const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_TRUE(tip && tip->Active) << "no tip over the path field";
  EXPECT_GE(tip->ContentSize.x, ImGui::CalcTextSize(path.c_str()).x) << "the whole path in the tip";
  EXPECT_LT(w.rect("mp3 path")->GetWidth(), ImGui::CalcTextSize(path.c_str()).x) << "a path longer than its field";
}

}  // namespace
