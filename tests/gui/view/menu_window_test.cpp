// The main menu, clicked from top to bottom on a headless context: every
// checkbox, theme and tutorial button does what its label says, in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gui/view/window_contents.hpp"
#include "gui/widgets/theme.hpp"
#include "gui/view/tutorial.hpp"
#include "platform/toolkit/panels.hpp"
#include "support/fake_ui.hpp"

namespace {

using ::testing::ElementsAre;

// Pairs a short name with a function that returns a reference to one App flag, so click() can copy
// and compare every flag the menu may change.
struct Flag {
  const char* name;
  bool& (*field)(App&);
};
// A function template, one instance per window row, so that each accessor fits Flag's plain
// function pointer.
template <WindowRow row>
bool& shown(App& app) {
  return app.windows[row].show;
}
// Order matters: click() reports the first flag that changed, so a click that changes both the
// Keyer row and show_keyer_window is reported as "keyer".
const Flag flags[] = {
    {"config", shown<WindowRow::Config>}, {"mem", shown<WindowRow::MemManager>}, {"gains", shown<WindowRow::Gains>},
    {"csv", shown<WindowRow::Csv>},       {"wiki", shown<WindowRow::Wiki>},      {"vfo", shown<WindowRow::Vfo>},
    {"mid", shown<WindowRow::Mid>},       {"right", shown<WindowRow::Right>},    {"scope", shown<WindowRow::Scope>},
    {"keyer", shown<WindowRow::Keyer>},   {"clock", shown<WindowRow::Clock>},    {"menu", shown<WindowRow::Menu>},
    {"stored keyer", [](App& a) -> bool& { return a.show_keyer_window; }},
};

class MenuWindow : public testing::Test {
 protected:
  void draw(std::optional<Point> pointer, bool down) {
    imgui.set_pointer(pointer, down);
    imgui.frame([&] {
      apply_theme(app);
      central_panel(default_panel_frame(), [&] { menu_window_content(app, ui); });
    });
  }
  // What one click changed, or nothing.
  std::optional<std::string> click(Point at) {
    // Only the listed flags are copied into a fresh App, so no other field of it is compared.
    App before_flags;
    for (const Flag& f : flags) f.field(before_flags) = f.field(app);
    const Theme theme = app.selected_theme;
    // A tutorial button is detected when FakeUi's list of recorded URLs grows; the last entry is
    // the address it opened.
    const std::size_t urls = ui.record().urls.size();
    draw(at, true);
    draw(at, false);
    for (const Flag& f : flags)
      if (f.field(before_flags) != f.field(app)) return f.name;
    if (theme != app.selected_theme) return "theme " + std::to_string(static_cast<int>(app.selected_theme));
    if (ui.record().urls.size() != urls) return ui.record().urls.back();
    return std::nullopt;
  }

  HeadlessImGui imgui{Size{240, 1000}};  // tall enough that nothing scrolls
  App app;
  FakeUi ui;
};

TEST_F(MenuWindow, EveryItemTopToBottom) {
  // The sweep records a theme button only when it changes the theme, so the starting theme must
  // differ from the first theme button's.
  app.selected_theme = Theme::Light;
  draw(std::nullopt, false);
  std::vector<std::string> effects;
  // Sweeps every 3 px at x = 30. Consecutive hits on the same item collapse into one effect, even
  // when a second hit toggles a checkbox back.
  for (float y = 0; y < 1000; y += 3) {
    auto effect = click(Point{30, y});
    if (effect && (effects.empty() || effects.back() != *effect)) effects.push_back(*effect);
  }
  // tutorial_address builds the expected address from this directory and the file name.
  const auto here = std::filesystem::current_path();
  EXPECT_THAT(effects, ElementsAre("config", "mem", "gains", "csv", "wiki", "vfo", "mid", "right", "scope", "keyer",
                                   "clock", "theme 0", "theme 1", "theme 2", "theme 3",
                                   tutorial_address(here, "Tutoriel géneral.html"),
                                   tutorial_address(here, "Tutoriel compilation.html"),
                                   tutorial_address(here, "Tutoriel virtual com0com.html")));
}

// The menu window's own minimum, 240 × 554, holds the whole menu with our
// fonts: no scroll bar, the last tutorial button inside, in every theme.
TEST(MenuWindowAtItsMinimum, HoldsEveryItemWithoutAScrollBar) {
  for (Theme theme : {Theme::Dark, Theme::Light}) {
    HeadlessImGui imgui{Size{240, 554}};
    App app;
    app.selected_theme = theme;
    FakeUi ui;
    // Three frames let the window sizes and the scroll state settle before they are checked.
    for (int i = 0; i < 3; ++i)
      imgui.frame([&] {
        apply_theme(app);
        central_panel(default_panel_frame(), [&] { menu_window_content(app, ui); });
      });
    ImGui::SetCurrentContext(imgui.context());
    ImGuiWindow* menu = nullptr;
    // The scrolling child is found by the "##menu_scroll" part of its name, because an ImGui child
    // window's name also carries its parent's name.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (std::string_view(w->Name).find("##menu_scroll") != std::string_view::npos) menu = w;
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->ScrollbarY) << "content " << menu->ContentSize.y << " px in " << menu->Size.y;
    EXPECT_LE(menu->ContentSize.y, menu->Size.y);
  }
}

}  // namespace
