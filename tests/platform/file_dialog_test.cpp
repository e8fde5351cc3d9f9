// The file dialog is a program started without a shell: a stand-in for zenity
// records the arguments it got and answers with awkward paths.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/file_dialog.hpp"
#include "support/temp_dir.hpp"

namespace {

using ::testing::ElementsAre;

// One named filter for the mp3 extension.
const std::vector<FileFilter> mp3_filter = {{"Audio MP3", {"mp3"}}};

// A dialog program that saves its arguments, one per line, prints `answer` and ends with `status`.
std::string fake_dialog(const std::string& answer, int status) {
  // The program path contains a space, so it only runs if it is started without a shell splitting
  // it.
  const std::string path = (std::filesystem::current_path() / "fake zenity").string();
  std::ofstream script(path);
  // The script writes each argument on its own line to args.txt, prints answer.txt, and exits with
  // the given status.
  script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n"
         << "cat answer.txt\nexit " << status << "\n";
  script.close();
  std::ofstream("answer.txt") << answer;
  // Mode 0755 lets the script run as a program.
  chmod(path.c_str(), 0755);
  return path;
}

std::vector<std::string> recorded_args() {
  std::ifstream in("args.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(FileDialog, ArgumentsNameTheFilterAndNoFolder) {
  // The extension is listed in both lower and upper case.
  EXPECT_THAT(file_dialog_arguments(mp3_filter), ElementsAre("--file-selection", "--file-filter=Audio MP3 | *.mp3 *.MP3"));
}

TEST(FileDialog, ChosenPathsComeBackAsTheyAre) {
  TempDir dir;
  // Quotes, a leading dash, a command substitution and shell separators must all come back byte
  // for byte.
  for (const std::string path : {"/home/op/Musique/cq dx.mp3", "/tmp/l'appel \"urgent\".mp3", "-rf.mp3",
                                 "/tmp/$(touch pwned).mp3", "/tmp/a;b|c&.mp3"}) {
    const auto picked = pick_file(mp3_filter, fake_dialog(path + "\n", 0));
    ASSERT_TRUE(picked) << picked.error();
    EXPECT_EQ(picked->value_or("<none>"), path);
    EXPECT_THAT(recorded_args(), ElementsAre("--file-selection", "--file-filter=Audio MP3 | *.mp3 *.MP3"));
  }
  // If any path had gone through a shell, the $(touch pwned) path would have created this file.
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(FileDialog, CancelGivesNoneAndAMissingProgramAnError) {
  TempDir dir;
  // Exit status 1 with no output counts as a cancel: success holding no path.
  const auto cancelled = pick_file(mp3_filter, fake_dialog("", 1));
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(cancelled->has_value());
  const auto missing = pick_file(mp3_filter, "no-such-dialog-program");
  ASSERT_FALSE(missing);
  // The message names the program and adds the system's error text.
  EXPECT_EQ(missing.error(), "Dialogue de fichier indisponible (no-such-dialog-program) : No such file or directory");
}

}  // namespace
