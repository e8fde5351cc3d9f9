/*
 * Checks the file address built for a tutorial page from a folder and a file name, and that
 * open_tutorial hands the toolkit one such address inside the working directory.
 */
#include "gui/view/tutorial.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/fake_ui.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(TutorialAddress, FileAddressWithForwardSlashesAndNoEscapes) {
  struct Case {
    const char* folder;
    const char* file;
    const char* address;
  };
  // Backslashes become forward slashes, while spaces and accented letters stay as they are, with
  // no percent escapes.
  const Case cases[] = {
      {R"(C:\Radio\Station)", "Tutoriel compilation.html", "file:///C:/Radio/Station/Tutoriel compilation.html"},
      {"/home/op/Station", "Tutoriel géneral.html", "file:///home/op/Station/Tutoriel géneral.html"},
      {"/home/op/Poste 2", "Tutoriel virtual com0com.html", "file:///home/op/Poste 2/Tutoriel virtual com0com.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(tutorial_address(c.folder, c.file), c.address);
}

TEST(OpenTutorial, AsksTheToolkitForTheWorkingDirectorysFile) {
  // The expected address below is built from dir.path(), so open_tutorial must resolve the file
  // against this directory.
  TempDir dir;
  FakeUi ui;
  open_tutorial(ui, "Tutoriel géneral.html");
  ASSERT_EQ(ui.record().urls.size(), 1u);
  EXPECT_EQ(ui.record().urls[0], "file://" + dir.path().string() + "/Tutoriel géneral.html")
      << "a missing file is opened all the same";
}

}  // namespace
