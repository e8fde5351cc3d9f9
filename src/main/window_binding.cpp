/*
 * Builds one table at compile time that binds each window row to its drawing function, and for
 * some rows an input function. It also records the theme, top bar and desktop drawers. The
 * toolkit's creator then hands that table, together with a freshly built App, to the StationApp.
 */
#include "main/window_binding.hpp"

#include "gui/app/station_app.hpp"
#include "gui/keyer/keyer_window.hpp"
#include "gui/scope/scope_window.hpp"
#include "gui/widgets/theme.hpp"
#include "gui/view/window_contents.hpp"

namespace {

constexpr WindowContents make_contents() {
  WindowContents c;
  // Only Vfo and Scope pass an input handler; every other bound row gets nullptr for input, and
  // rows not bound keep the defaults of WindowContents.
  auto bind = [&c](WindowRow row, WindowContents::Draw content, WindowContents::Draw input = nullptr) {
    c.content[row_index(row)] = content;
    c.input[row_index(row)] = input;
  };
  bind(WindowRow::Wiki, wiki_window_content);
  bind(WindowRow::Config, config_window_content);
  bind(WindowRow::MemManager, memory_manager_content);
  bind(WindowRow::Csv, csv_window_content);
  bind(WindowRow::Gains, gains_window_content);
  bind(WindowRow::Keyer, keyer_window_frame);
  bind(WindowRow::Menu, menu_window_content);
  bind(WindowRow::Vfo, vfo_window_content, vfo_window_input);
  bind(WindowRow::Mid, reception_window_content);
  bind(WindowRow::Right, bands_window_content);
  bind(WindowRow::Scope, scope_window_content, scope_window_input);
  bind(WindowRow::Clock, clock_window_content);
  c.theme = apply_theme;
  c.top_bar = draw_top_bar;
  c.desktop = draw_desktop;
  return c;
}

// Constant initialisation makes the table exist before any code runs, so the returned reference
// stays valid for the whole process.
constexpr WindowContents station_contents = make_contents();

}  // namespace

const WindowContents& station_window_contents() { return station_contents; }

std::unique_ptr<ToolkitApp> create_app(UiContext&) {
  // The UiContext is not used; the App comes from build_app and the station's table.
  return std::make_unique<StationApp>(build_app(), station_window_contents());
}
