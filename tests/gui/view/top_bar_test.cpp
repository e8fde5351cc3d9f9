/*
 * Drives the top bar in a headless ImGui strip of 900 by 45 pixels and checks it from the outside.
 * It covers the status text and colour that link_status derives from the link flags, the menu
 * button toggling the menu window, the link buttons packed at the right edge, and fit_text cutting
 * the status text while its tooltip holds the whole text. Each strip test draws the same frame:
 * apply_theme, then top_panel with a padding of 8 around draw_top_bar. Three idle frames come
 * first so the panel's height settles before anything is clicked or measured.
 */
#include "gui/view/top_bar.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string_view>

#include "gui/widgets/widgets.hpp"
#include "platform/toolkit/labels.hpp"

#include "gui/view/window_contents.hpp"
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
  // Disconnected reads OFFLINE whatever synced says; connected but not synced is orange; only
  // connected and synced gives green, with the model name and the baud rate.
  const Case cases[] = {
      {false, false, RadioModel::Ic7300, "OFFLINE (Prêt sur COM5)", IM_COL32(220, 220, 220, 255)},
      {false, true, RadioModel::Ic7300, "OFFLINE (Prêt sur COM5)", IM_COL32(220, 220, 220, 255)},
      {true, false, RadioModel::Ic7300, "ONLINE (COM5 Connecté - Poste OFF)", IM_COL32(255, 145, 0, 255)},
      {true, true, RadioModel::Ic7300, "ONLINE (Icom IC-7300 : COM5 @ 115200 bauds)", IM_COL32(0, 255, 0, 255)},
      {true, true, RadioModel::Ic7100, "ONLINE (Icom IC-7100 : COM5 @ 115200 bauds)", IM_COL32(0, 255, 0, 255)},
      {true, true, RadioModel::Ic7610, "ONLINE (Icom IC-7610 : COM5 @ 115200 bauds)", IM_COL32(0, 255, 0, 255)},
  };
  for (const Case& c : cases) {
    // A fresh App for each case, so nothing set for one case reaches link_status in the next.
    App app;
    app.port_name = "COM5";
    app.link.connected = c.connected;
    app.link.synced = c.synced;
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
  // One frame with the pointer at (70, 19), over the menu button; down says whether the button is
  // held in that frame.
  auto frame = [&](bool down) {
    strip.set_pointer(Point{70, 19}, down);
    strip.frame([&] {
      apply_theme(app);
      top_panel("##top_bar", PanelFrame{IM_COL32(20, 20, 25, 255), 8}, 20, [&] { draw_top_bar(app, ui); });
    });
  };
  // A click is a pressed frame followed by a released one, since ImGui buttons act on the release
  // by default.
  auto click = [&] {
    frame(true);
    frame(false);
  };
  for (int i = 0; i < 3; ++i) frame(false);  // the panel fits its height to its content first
  click();
  EXPECT_TRUE(app.windows[WindowRow::Menu].show);
  // Marks the menu window as open, so the second click must clear open as well as show when it
  // hides the menu.
  app.windows[WindowRow::Menu].open = true;
  click();
  EXPECT_FALSE(app.windows[WindowRow::Menu].show);
  EXPECT_FALSE(app.windows[WindowRow::Menu].open);
}

// A /dev/serial/by-id path of 90 characters, as the port list offers them.
constexpr std::string_view long_port_text =
    "/dev/serial/by-id/usb-Silicon_Labs_CP2102N_USB_to_UART_Bridge_Controller_IC-7300_030-port0";
// Pins the long port name at exactly 90 characters, the length the layout checks below rely on.
static_assert(long_port_text.size() == 90);
const std::string long_port(long_port_text);

TEST(TopBar, LinkButtonsStayInsideTheStripWhateverThePortName) {
  struct Case {
    bool connected;
    const char* link_label;
    const char* power_label;
  };
  // Both link states, each with its own pair of labels of different widths, so the layout is
  // checked for each.
  for (const Case c : {Case{false, " Connecter le Transceiver ", "Allumer"}, Case{true, " Déconnecter ", "Éteindre"}}) {
    // A short and a long port name: the status text grows with the port, yet must not push the
    // buttons out of the strip.
    for (const std::string& port : {std::string("COM5"), long_port}) {
      SCOPED_TRACE(std::string(c.link_label) + " " + port);
      HeadlessImGui strip{Size{900, 45}};
      FakeUi ui;
      App app;
      app.port_name = port;
      app.link.connected = app.link.synced = c.connected;
      // Collects the rectangles noted while the three frames draw; find looks them up by label
      // afterwards and gives nothing for a label never drawn.
      ClickTargets targets;
      for (int i = 0; i < 3; ++i)
        strip.frame([&] {
          apply_theme(app);
          top_panel("##top_bar", PanelFrame{IM_COL32(20, 20, 25, 255), 8}, 20, [&] { draw_top_bar(app, ui); });
        });
      const auto link = targets.find(c.link_label);
      const auto recenter = targets.find("Recentrer 🚨");
      const auto power = targets.find(c.power_label);
      ASSERT_TRUE(link && recenter && power);
      // 900 is the strip width and 8 the padding given to PanelFrame, so the link button must end
      // at x = 892.
      EXPECT_FLOAT_EQ(link->Max.x, 900 - 8) << "at the strip's right edge, inside its margin";
      // From right to left: the link button, then Recentrer, then the power button, with no two
      // overlapping.
      EXPECT_LT(recenter->Max.x, link->Min.x);
      EXPECT_LT(power->Max.x, recenter->Min.x);
      EXPECT_GT(power->Min.x, 300) << "the status text keeps its room";
    }
  }
}

TEST(TopBar, AStatusTextTooLongIsCutAndWholeInTheHoverTip) {
  HeadlessImGui strip{Size{900, 45}};
  FakeUi ui;
  App app;
  app.port_name = long_port;
  // One frame with the pointer at the given point, or nowhere when it is nullopt.
  auto frame = [&](std::optional<Point> pointer) {
    strip.set_pointer(pointer);
    strip.frame([&] {
      apply_theme(app);
      top_panel("##top_bar", PanelFrame{IM_COL32(20, 20, 25, 255), 8}, 20, [&] { draw_top_bar(app, ui); });
    });
  };
  for (int i = 0; i < 3; ++i) frame(std::nullopt);
  auto tip_shown = [&] {
    ImGui::SetCurrentContext(strip.context());
    // ImGui's first tooltip window, found by its internal name; Active is set only when it was
    // begun in the latest frame.
    ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    return tip && tip->Active;
  };
  EXPECT_FALSE(tip_shown());
  frame(Point{350, 19});  // over the status text
  // The tip is checked only after two frames over the same point.
  frame(Point{350, 19});
  ASSERT_TRUE(tip_shown());
  ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
  // Width of the uncut status text, which the tooltip's content must at least match.
  const float whole = ui::text_size(link_status(app).text).x;
  EXPECT_GE(tip->ContentSize.x, whole) << "the tip holds the whole text";
  EXPECT_GE(tip->Pos.x, 0);
  EXPECT_GE(tip->Pos.y, 0);
  EXPECT_LE(tip->Pos.x + tip->Size.x, 900) << "inside the strip, which it cannot leave";
  EXPECT_LE(tip->Pos.y + tip->Size.y, 45);

  app.port_name = "COM5";  // a text that fits has no tip
  frame(Point{250, 19});
  frame(Point{250, 19});
  EXPECT_FALSE(tip_shown());
}

TEST(FitText, WholeWhenItFitsElseCutAtACharacterWithAnEllipsis) {
  HeadlessImGui imgui;
  imgui.frame([] {
    const std::string text = "OFFLINE (Prêt sur /dev/ttyUSB0)";
    const float whole = ui::text_size(text).x;
    EXPECT_EQ(fit_text(text, whole), text);
    EXPECT_EQ(fit_text(text, 10000), text);
    // Four widths under the whole: one pixel short, half, 80, and exactly the width of the cut
    // that ends after ê.
    for (float width : {whole - 1, whole / 2, 80.0f, ui::text_size("OFFLINE (Prê…").x}) {
      const std::string cut = fit_text(text, width);
      EXPECT_TRUE(cut.ends_with("…")) << cut;
      EXPECT_LE(ui::text_size(cut).x, width) << cut;
      const std::string kept = cut.substr(0, cut.size() - std::string("…").size());
      EXPECT_TRUE(text.starts_with(kept)) << cut;
      // The next character would not have fitted.
      std::size_t next = kept.size() + 1;
      while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
      // next skips UTF-8 continuation bytes (10xxxxxx) so the prefix ends on a whole character;
      // with that character added the cut would overflow, which proves fit_text kept as many
      // characters as fit.
      EXPECT_GT(ui::text_size(text.substr(0, next) + "…").x, width) << cut;
    }
    EXPECT_EQ(fit_text(text, ui::text_size("OFFLINE (Prê…").x), "OFFLINE (Prê…") << "ê is kept whole";
    // Half a pixel less than the cut with ê leaves no room for ê, and both of its bytes go
    // together.
    EXPECT_EQ(fit_text(text, ui::text_size("OFFLINE (Prê…").x - 0.5f), "OFFLINE (Pr…") << "never half of ê";
    // At width 0 no character fits, yet the ellipsis alone is still returned.
    EXPECT_EQ(fit_text(text, 0), "…");
  });
}

}  // namespace
