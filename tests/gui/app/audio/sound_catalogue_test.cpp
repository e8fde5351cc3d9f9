#include "gui/app/sound_catalogue.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gui/app/app.hpp"
#include "support/jack_server.hpp"

using testing::ElementsAre;

namespace {

AudioDevice device(int index, std::string name, std::optional<std::string> maker, std::optional<std::string> driver) {
  AudioDevice d;
  d.index = index;
  d.name = std::move(name);
  d.description = AudioDeviceDescription{std::move(maker), std::move(driver)};
  d.max_input_channels = d.max_output_channels = 2;
  return d;
}

// A device list of our own, and the source that hands it out.
struct FakeDevices {
  std::vector<AudioDevice> inputs;
  std::vector<AudioDevice> outputs;
  std::optional<AudioDevice> default_input;
  std::optional<AudioDevice> default_output;
  bool listing_fails = false;
  int rescans = 0;

  SoundDeviceSource source() {
    return {
        [this](AudioDirection d) -> Result<std::vector<AudioDevice>> {
          if (listing_fails) return fail("no list");
          return d == AudioDirection::Input ? inputs : outputs;
        },
        [this](AudioDirection d) { return d == AudioDirection::Input ? default_input : default_output; },
        [](const AudioDevice&, AudioDirection) -> Result<StreamConfig> { return StreamConfig{}; },
        [this] { ++rescans; },
    };
  }
};

}  // namespace

TEST(SoundCatalogue, LabelsCarryTheDescriptionTextsPresent) {
  AudioDevice undescribed;
  undescribed.name = "Nu";
  struct Case {
    AudioDevice device;
    const char* label;
  };
  const Case cases[] = {
      {device(0, "Name", "X", "X"), "Name (X)"},
      {device(0, "Name", "M", "X"), "Name (M - X)"},
      {device(0, "Name", std::nullopt, "X"), "Name (X)"},
      {device(0, "Name", "M", std::nullopt), "Name (M)"},
      {device(0, "Name", "", ""), "Name"},
      {device(0, "Name", std::nullopt, std::nullopt), "Name"},
      {undescribed, "Nu"},
  };
  for (const Case& c : cases) EXPECT_EQ(device_label(c.device), c.label);
}

TEST(SoundCatalogue, DevicesWithoutANameAreLeftOutAndRepeatedLabelsNumbered) {
  AudioDevice nameless = device(1, "", std::nullopt, "X");
  nameless.name.reset();
  const std::vector<AudioDevice> devices = {device(0, "Speakers", std::nullopt, "X"), nameless,
                                            device(2, "Speakers", std::nullopt, "A"),
                                            device(3, "Speakers", std::nullopt, "X"), device(4, "Mic", "", "")};
  const auto labels = sound_device_labels(devices);
  EXPECT_THAT(labels, ElementsAre("Speakers (X)", "Speakers (A)", "Speakers (X)", "Mic"));
  EXPECT_THAT(make_labels_unique(labels), ElementsAre("Speakers (X) [1]", "Speakers (A)", "Speakers (X) [2]", "Mic"));
}

TEST(SoundCatalogue, BaseNameCutsAtTheDescriptionAndTheIndex) {
  const std::pair<const char*, const char*> cases[] = {
      {"Speakers (X) [2]", "Speakers"}, {"Speakers", "Speakers"},     {"  Speakers [abc] ", "Speakers"},
      {"Line In(X)", "Line In(X)"},     {"Mic [1] (X)", "Mic"},       {"", ""},
  };
  for (auto [text, base] : cases) EXPECT_EQ(label_base_name(text), base) << text;
}

TEST(SoundCatalogue, LookupFollowsTheIndexThenFallsBackOnTheBaseName) {
  // 0 and 2 share one label; 1 has the same name through another interface.
  const std::vector<AudioDevice> devices = {device(0, "Speakers", std::nullopt, "X"),
                                            device(1, "Speakers", std::nullopt, "A"),
                                            device(2, "Speakers", std::nullopt, "X"),
                                            device(3, "Micro", "M", "X")};
  AudioDevice undescribed;
  undescribed.index = 4;
  undescribed.name = "Speakers";  // no description: never found
  std::vector<AudioDevice> with_undescribed = devices;
  with_undescribed.insert(with_undescribed.begin(), undescribed);

  struct Case {
    const char* text;
    std::optional<int> index;
  };
  const Case cases[] = {
      {"Speakers (X) [2]", 2},
      {"Speakers (X) [1]", 0},
      {"Speakers (X)", 0},
      {"  Speakers (X) [ +2 ] ", 2},
      {"Speakers (X) [0]", 0},
      {"Speakers (A)", 1},         // exact match, not the first of its base name
      {"Speakers (X) [5]", 1},     // no fifth copy: the first other device named Speakers
      {"Speakers (Z)", 0},         // unplugged: first device of the base name
      {"Speakers (Z) [3]", 2},     // third candidate
      {"Speakers (Z) [9]", 0},     // fewer candidates: the first
      {"Speakers [abc]", 0},       // no index; base name Speakers
      {"Speakers", 0},             // a bare name as the refresh stores it
      {"Micro (M - X)", 3},
      {"Micro (M - X) [99999999999999999999]", 3},  // an index too big is no index: found by its base name
      {"Haut-parleur", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"Par défaut", std::nullopt},
  };
  for (const Case& c : cases) {
    auto found = find_device_by_label(with_undescribed, c.text);
    ASSERT_EQ(found.has_value(), c.index.has_value()) << c.text;
    if (found) {
      EXPECT_EQ(found->index, *c.index) << c.text;
    }
  }
  // Only the exact words stand for the default; with a blank they are looked up.
  std::vector<AudioDevice> named_default = {device(7, "Par", std::nullopt, "défaut")};
  named_default.push_back(device(8, "Par défaut", std::nullopt, std::nullopt));
  EXPECT_FALSE(find_device_by_label(named_default, "Par défaut"));
  ASSERT_TRUE(find_device_by_label(named_default, " Par défaut"));
  EXPECT_EQ(find_device_by_label(named_default, " Par défaut")->index, 8);
}

TEST(SoundCatalogue, LookupThroughAFailedListingFindsNothing) {
  FakeDevices fake;
  fake.outputs = {device(0, "Speakers", std::nullopt, "X")};
  fake.listing_fails = true;
  EXPECT_FALSE(find_device_by_label(AudioDirection::Output, "Speakers", fake.source()));
  EXPECT_TRUE(sound_device_labels(AudioDirection::Output, fake.source()).empty());
}

TEST(SoundCatalogue, RefreshFillsTheListsAndOnlyEmptySelections) {
  FakeDevices fake;
  fake.inputs = {device(0, "Codec", "Icom", "USB"), device(1, "Micro", std::nullopt, "HDA")};
  fake.outputs = {device(2, "Speakers", std::nullopt, "X"), device(3, "Speakers", std::nullopt, "X")};
  fake.default_input = fake.inputs[1];
  fake.default_output = fake.outputs[0];
  App app;
  app.audio_input_device = "  ";
  app.audio_output_device = "Par défaut";
  app.audio_monitor_device = "";
  app.audio_mic_device = "Codec (Icom - USB)";
  refresh_sound_devices(app, fake.source());
  EXPECT_THAT(app.audio.input_device_labels, ElementsAre("Codec (Icom - USB)", "Micro (HDA)"));
  EXPECT_THAT(app.audio.output_device_labels, ElementsAre("Speakers (X) [1]", "Speakers (X) [2]"));
  EXPECT_EQ(app.audio_input_device, "Micro");  // the bare name
  EXPECT_EQ(app.audio_output_device, "Par défaut");
  EXPECT_EQ(app.audio_monitor_device, "Speakers");
  EXPECT_EQ(app.audio_mic_device, "Codec (Icom - USB)");

  // No default device: an empty selection stays empty.
  fake.default_output.reset();
  app.audio_monitor_device.clear();
  refresh_sound_devices(app, fake.source());
  EXPECT_EQ(app.audio_monitor_device, "");
}

// The re-scan button scans each time; the settings window's own listing
// with both lists empty scans the first time only, then lists what the
// sound layer kept, frame after frame, until a device shows.
TEST(SoundCatalogue, OnlyTheFirstListingOfEmptyListsRescans) {
  FakeDevices fake;
  App app;
  for (int frame = 0; frame < 5; ++frame) refresh_empty_sound_device_lists(app, fake.source());
  EXPECT_EQ(fake.rescans, 1);
  EXPECT_TRUE(app.audio.input_device_labels.empty() && app.audio.output_device_labels.empty());

  refresh_sound_devices(app, fake.source());
  refresh_sound_devices(app, fake.source());
  EXPECT_EQ(fake.rescans, 3);

  fake.outputs = {device(0, "Speakers", std::nullopt, "X")};
  refresh_empty_sound_device_lists(app, fake.source());
  EXPECT_THAT(app.audio.output_device_labels, ElementsAre("Speakers (X)"));
  refresh_empty_sound_device_lists(app, fake.source());  // lists filled: nothing to do
  EXPECT_EQ(fake.rescans, 3);
}

TEST(SoundCatalogue, LabelsAndFindsTheDevicesPortAudioLists) {
  SKIP_WITHOUT_JACK();
  App app;
  refresh_sound_devices(app);
  const std::string jack = "system (JACK Audio Connection Kit)";
  EXPECT_THAT(app.audio.input_device_labels, testing::Contains(jack));
  EXPECT_THAT(app.audio.output_device_labels, testing::Contains(jack));
  for (AudioDirection direction : {AudioDirection::Input, AudioDirection::Output}) {
    auto found = find_device_by_label(direction, jack);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "system");
    EXPECT_TRUE(find_device_by_label(direction, "system"));  // a bare name through the candidates
  }
  EXPECT_FALSE(app.audio_input_device.empty());
  EXPECT_FALSE(app.audio_monitor_device.empty());
}
