// The CSV window and the mini-wiki clicked on a headless context: each button
// does what its row says, and the wiki reloads "info.txt" or keeps its text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "database/store.hpp"
#include "gui/view/window_contents.hpp"
#include "support/fake_ui.hpp"
#include "gui/widgets/theme.hpp"
#include "platform/toolkit/headless.hpp"
#include "platform/toolkit/panels.hpp"
#include "support/temp_dir.hpp"

namespace {

using ::testing::ElementsAre;

class ToolWindow : public ::testing::Test {
 protected:
  // Draws one frame with the pointer at the given point, or with no pointer, and the given button
  // state; the theme is applied every frame before the content runs inside the central panel.
  void draw(void (*content)(App&, UiContext&), std::optional<Point> pointer = std::nullopt, bool down = false) {
    imgui.set_pointer(pointer, down);
    imgui.frame([&] {
      apply_theme(app);
      central_panel(default_panel_frame(), [&] { content(app, ui); });
    });
  }
  // A click takes three frames: the pointer first rests over the widget, then presses, then
  // releases on the same spot, where an ImGui button reports its click.
  void click(void (*content)(App&, UiContext&), Point at) {
    draw(content, at, false);
    draw(content, at, true);
    draw(content, at, false);
  }

  TempDir dir;
  // The 420 × 600 context matches the sweeps below, which stop before y = 600.
  HeadlessImGui imgui{Size{420, 600}};
  FakeUi ui;
  App app;
};

TEST_F(ToolWindow, CsvButtonsRunTheirSectionsOperation) {
  // The import and export buttons work on the database, so its tables must exist before the first
  // click.
  init_db();
  // This first frame lays the widgets out before the sweep begins.
  draw(csv_window_content);
  std::vector<std::string> effects;
  // Two columns, at x = 30 and x = 100, are each swept every 3 px from top to bottom; the expected
  // list is the order of the hits, column by column.
  for (float x : {30.0f, 100.0f}) {
    for (float y = 0; y < 600; y += 3) {
      // The status is reset before every click so that any message the click sets is seen; a
      // message equal to the last one recorded is the same button hit again a few pixels lower.
      app.csv_status = "En attente...";
      click(csv_window_content, Point{x, y});
      if (app.csv_status != "En attente..." && (effects.empty() || effects.back() != app.csv_status))
        effects.push_back(app.csv_status);
    }
  }
  EXPECT_THAT(effects, ElementsAre("Réglages exportés !", "Mémoires exportées !", "EiBi exportée !",
                                   "Réglages importés !", "Mémoires restaurées !", "EiBi importée !"));
  // The exports write these names relative to the current directory.
  for (const char* file : {"settings_backup.csv", "memories_backup.csv", "eibi_backup.csv"})
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

// The place of the reload button: the first point down the window whose click reads the file.
std::optional<float> reload_button_y(App& app, const std::string& before, const std::function<void(float)>& click_at) {
  // Steps 2 px at a time. The text is reset to `before` each time, so a changed text, such as
  // "avant" replaced by the file's content, means that click hit the reload button.
  for (float y = 0; y < 600; y += 2) {
    app.wiki_text = before;
    click_at(y);
    if (app.wiki_text != before) return y;
  }
  return std::nullopt;
}

TEST_F(ToolWindow, WikiReloadsTheFileOrKeepsItsText) {
  auto click_at = [&](float y) { click(wiki_window_content, Point{40, y}); };
  // Written in binary mode so the UTF-8 bytes reach the file unchanged.
  std::ofstream("info.txt", std::ios::binary) << "Nouveau texte ✅";
  draw(wiki_window_content);
  const auto y = reload_button_y(app, "avant", click_at);
  ASSERT_TRUE(y);
  EXPECT_EQ(app.wiki_text, "Nouveau texte ✅");

  // A lone 0xE9 byte is not valid UTF-8, and the reload is expected to leave the current text as
  // it is.
  std::ofstream("info.txt", std::ios::binary) << "Latin-1 \xe9";
  app.wiki_text = "gardé";
  click_at(*y);
  EXPECT_EQ(app.wiki_text, "gardé");
  // With no file at all, the text also stays.
  std::filesystem::remove("info.txt");
  click_at(*y);
  EXPECT_EQ(app.wiki_text, "gardé");

  // A long text scrolls inside its area; the button stays in view below it.
  std::string long_text;
  // 400 lines make the content far taller than the window, so the text must scroll inside its
  // area.
  for (int i = 0; i < 400; ++i) long_text += "Ligne " + std::to_string(i) + "\n";
  std::ofstream("info.txt", std::ios::binary) << long_text << "fin";
  app.wiki_text = long_text;
  // One frame with the long text comes first, so the sweep sees the layout that text produces.
  draw(wiki_window_content);
  const auto long_y = reload_button_y(app, long_text, click_at);
  ASSERT_TRUE(long_y);
  // A button between 350 and 420 px sits just below the text area rather than 400 lines further
  // down.
  EXPECT_GT(*long_y, 350);
  EXPECT_LT(*long_y, 420);
}

}  // namespace
