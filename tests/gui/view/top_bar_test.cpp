#include "gui/view/top_bar.hpp"

#include <gtest/gtest.h>

#include "gui/app/strip_contents.hpp"
#include "platform/toolkit/panels.hpp"
#include "support/fake_ui.hpp"

namespace {

TEST(LinkStatus, TextAndColourFollowTheLinkState) {
  struct Case {
    bool connected, synced;
    RadioModel model;
    const char* text;
    ImU32 color;
  };
  const Case cases[] = {
      {false, false, RadioModel::Ic7300, "OFFLINE (Prêt sur COM5)", IM_COL32(220, 220, 220, 255)},
      {false, true, RadioModel::Ic7300, "OFFLINE (Prêt sur COM5)", IM_COL32(220, 220, 220, 255)},
      {true, false, RadioModel::Ic7300, "ONLINE (COM5 Connecté - Poste OFF)", IM_COL32(255, 145, 0, 255)},
      {true, true, RadioModel::Ic7300, "ONLINE (Icom IC-7300 : COM5 @ 115200 bauds)", IM_COL32(0, 255, 0, 255)},
      {true, true, RadioModel::Ic7100, "ONLINE (Icom IC-7100 : COM5 @ 115200 bauds)", IM_COL32(0, 255, 0, 255)},
      {true, true, RadioModel::Ic7610, "ONLINE (Icom IC-7610 : COM5 @ 115200 bauds)", IM_COL32(0, 255, 0, 255)},
  };
  for (const Case& c : cases) {
    App app;
    app.port_name = "COM5";
    app.connected = c.connected;
    app.synced = c.synced;
    app.selected_radio = c.model;
    const LinkStatus status = link_status(app);
    EXPECT_EQ(status.text, c.text);
    EXPECT_EQ(status.color, c.color) << c.text;
  }
}

TEST(TopBar, MenuButtonTogglesTheMenuAndForgetsItsWindowWhenHiding) {
  HeadlessImGui strip{Size{900, 45}};
  FakeUi ui;
  App app;
  auto frame = [&](bool down) {
    strip.set_pointer(Point{70, 19}, down);
    strip.frame([&] {
      apply_theme(app);
      top_panel("##top_bar", PanelFrame{IM_COL32(20, 20, 25, 255), 8}, 20, [&] { draw_top_bar(app, ui); });
    });
  };
  auto click = [&] {
    frame(true);
    frame(false);
  };
  for (int i = 0; i < 3; ++i) frame(false);  // the panel fits its height to its content first
  click();
  EXPECT_TRUE(app.show_menu_window);
  app.menu_window_open = true;
  click();
  EXPECT_FALSE(app.show_menu_window);
  EXPECT_FALSE(app.menu_window_open);
}

}  // namespace
