#pragma once
// Where controls lie inside a floating window of a given inner size: the same
// content drawn headless with the same fonts and style, its widgets noting
// where they drew. The runs of the built program click there.
#include <optional>
#include <string_view>

#include "gui/app/app.hpp"
#include "gui/app/waterfall.hpp"
#include "gui/scope/scope_window.hpp"
#include "gui/view/window_contents.hpp"
#include "gui/widgets/theme.hpp"
#include "gui/widgets/widgets.hpp"
#include "platform/toolkit/headless.hpp"
#include "platform/toolkit/panels.hpp"
#include "support/fake_ui.hpp"

// The rectangle a widget noted under `name` once the content settled.
template <class Content>
std::optional<ImRect> place_in_window(Size inner, std::string_view name, Content content) {
  HeadlessImGui imgui(inner);
  App app;
  reset_waterfall_picture(app.waterfall);
  FakeUi ui;
  ClickTargets targets;
  for (int i = 0; i < 3; ++i)
    imgui.frame([&] {
      apply_theme(app);
      central_panel(default_panel_frame(), [&] { content(app, ui); });
    });
  return targets.find(name);
}

struct ScopePlaces {
  ImRect spectrum, waterfall;
};
inline ScopePlaces scope_places(Size inner) {
  return {*place_in_window(inner, "spectrum", scope_window_content),
          *place_in_window(inner, "waterfall", scope_window_content)};
}

// In a VFO window of that size: the tuning knob, over which the wheel tunes,
// and the transmit button, which reads "RX VEILLE" before the radio answers.
struct VfoPlaces {
  ImRect knob, transmit;
};
inline VfoPlaces vfo_places(Size inner) {
  return {*place_in_window(inner, "tuning knob", vfo_window_content),
          *place_in_window(inner, "RX VEILLE", vfo_window_content)};
}
