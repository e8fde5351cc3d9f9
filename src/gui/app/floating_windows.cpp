#include "gui/app/floating_windows.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <vector>

#include "gui/app/frame.hpp"
#include "gui/app/space_bar.hpp"
#include "gui/app/version.hpp"
#include "gui/app/window_layout.hpp"
#include "platform/toolkit/panels.hpp"


namespace {

std::atomic<std::uint32_t> menu_frames{0};

constexpr float geometry_floor = 100;   // smaller rectangles are not taken (a window being created or hidden)
constexpr float resize_threshold = 2.0f;

bool large_enough(const Rect& r) { return r.width >= geometry_floor && r.height >= geometry_floor; }

// The inner size a window will have on screen: its stored size, but never
// below the minimum the toolkit enforces.
Size size_on_screen(const FloatingWindow& window, const WindowGeometry& g) {
  Size size{g.width, g.height};
  if (window.os_minimum) {
    size.width = std::max(size.width, window.os_minimum->width);
    size.height = std::max(size.height, window.os_minimum->height);
  }
  return size;
}

}  // namespace

std::string_view viewport_id(const FloatingWindow& window) {
  return window.id_text.empty() ? gains_viewport_id : window.id_text;
}

ViewportOptions window_options(const App& app, std::size_t row) {
  const FloatingWindow& window = floating_window_table[row];
  const WindowState& state = app.windows[row];
  ViewportOptions options;
  options.title = std::string(window.title);
  if (window.title_adds_version) format_version(options.title);
  if (window.wrapper == WindowWrapper::Gains) {
    options.inner_size = Size{window.default_size.width, window.default_size.height};
    return options;
  }
  if (!window.geometry_prefix.empty() && !state.open) {
    options.position = Point{state.geometry.x, state.geometry.y};
    options.inner_size = Size{state.geometry.width, state.geometry.height};
  }
  if (window.os_minimum) options.min_inner_size = Size{window.os_minimum->width, window.os_minimum->height};
  return options;
}

void show_floating_window(App& app, const WindowContents& contents, std::size_t row, bool strip_closing,
                          UiContext& ui) {
  const FloatingWindow& window = floating_window_table[row];
  WindowState& state = app.windows[row];
  const WindowWrapper kind = window.wrapper;
  if (contents.theme) contents.theme(app);  // each viewport has an ImGui context, and a style, of its own
  const ViewportInfo& info = ui.info();
  auto draw_content = [&] {
    central_panel(default_panel_frame(), [&] {
      if (contents.content[row]) contents.content[row](app, ui);
    });
  };

  if (kind == WindowWrapper::Gains) {
    draw_content();
    end_push_to_talk_on_release(app, ui);
    if (info.close_requested) state.show = false;
    return;
  }

  if (kind == WindowWrapper::Paced) pace_frame();
  state.open = true;

  // The menu window keeps nothing of its geometry in its first ten frames.
  bool keep = true;
  if (kind == WindowWrapper::Menu) keep = menu_frames.fetch_add(1) >= 10;

  const bool focus_named = kind == WindowWrapper::Paced || kind == WindowWrapper::Keyer;
  if (focus_named && info.focused.value_or(false)) app.focused_window = std::string(window.id_text);

  // The call launcher's window takes every rectangle it is told, minimised or not.
  const bool any_rect = kind == WindowWrapper::Keyer;
  const bool minimized = !any_rect && info.minimized.value_or(false);
  WindowGeometry& g = state.geometry;
  auto takes = [&](const std::optional<Rect>& r) { return r && (any_rect || large_enough(*r)); };
  auto store_geometry = [&] {
    if (takes(info.outer_rect)) {
      g.x = info.outer_rect->left;
      g.y = info.outer_rect->top;
    }
    if (takes(info.inner_rect)) {
      g.width = info.inner_rect->width;
      g.height = info.inner_rect->height;
    }
  };

  if (keep && !minimized && strip_closing) store_geometry();

  if (keep && !minimized && takes(info.inner_rect)) {
    const Rect& inner = *info.inner_rect;
    if (std::fabs(inner.width - g.width) > resize_threshold || std::fabs(inner.height - g.height) > resize_threshold) {
      g.width = inner.width;
      g.height = inner.height;
      fmt::print("Resize {} -> L: {:.1f}, H: {:.1f}\n", window.resize_name, inner.width, inner.height);
      std::fflush(stdout);
    }
  }

  draw_content();
  if (contents.input[row]) contents.input[row](app, ui);
  end_push_to_talk_on_release(app, ui);  // the Space key may come up in any window

  if (info.close_requested) {
    if (keep && !minimized) store_geometry();
    if (kind == WindowWrapper::Menu) menu_frames = 0;
    if (kind == WindowWrapper::Keyer) app.show_keyer_window = false;
    state.show = false;
    state.open = false;
  }
}

void show_floating_windows(App& app, UiContext& ui, const WindowContents& contents, bool strip_closing,
                           bool first_frame) {
  // Windows with no stored place go apart before any of them is created.
  if (std::find(app.windows_to_lay_out.begin(), app.windows_to_lay_out.end(), true) != app.windows_to_lay_out.end()) {
    lay_out_shown_windows(app, ui, app.windows_to_lay_out);
    app.windows_to_lay_out = {};
  }
  for (std::size_t row = 0; row < floating_window_count; ++row) {
    const FloatingWindow& window = floating_window_table[row];
    WindowState& state = app.windows[row];
    if (window.wrapper == WindowWrapper::Keyer) {
      // The stored flag opens the window in the first frame; afterwards the
      // live flag is what gets stored.
      if (first_frame && app.show_keyer_window)
        state.show = true;
      else
        app.show_keyer_window = state.show;
    }
    if (!state.show) {
      if (window.wrapper == WindowWrapper::Menu) menu_frames = 0;
      // Hidden from the menu or the strip: shown again, the window is created
      // at its stored place and size, not at the toolkit's size for a window
      // given none, which the size tracking would then store.
      // As at start-up, a side below the start-up minimum puts both at the
      // minimum (a call launcher minimised when last seen stores whatever it
      // was told). The gains window is never open.
      if (state.open) {
        state.open = false;
        raise_to_startup_minimum(app, static_cast<WindowRow>(row));
      }
      continue;
    }
    ui.show_viewport(viewport_id(window), window_options(app, row), [&app, &contents, row, strip_closing](UiContext& v) {
      show_floating_window(app, contents, row, strip_closing, v);
    });
  }
}

void place_window_again(App& app, WindowRow row) { app.windows[row].open = false; }

void place_windows_again(App& app) {
  for (WindowState& state : app.windows.rows) state.open = false;
}

std::uint32_t menu_frame_counter() { return menu_frames.load(); }
void reset_menu_frame_counter() { menu_frames = 0; }

void lay_out_shown_windows(App& app, const UiContext& strip, const WindowRowFlags& rows) {
  const std::optional<Rect> area = strip.usable_display_area();
  if (!area) return;
  // The window system frames every window as it framed the strip.
  const ViewportInfo& info = strip.info();
  float left = 0, top = 0, right = 0, bottom = 0;
  if (info.inner_rect && info.outer_rect) {
    const Rect& in = *info.inner_rect;
    const Rect& out = *info.outer_rect;
    left = std::max(0.0f, in.left - out.left);
    top = std::max(0.0f, in.top - out.top);
    right = std::max(0.0f, (out.left + out.width) - (in.left + in.width));
    bottom = std::max(0.0f, (out.top + out.height) - (in.top + in.height));
  }
  std::vector<Rect> fixed;
  if (info.outer_rect) fixed.push_back(*info.outer_rect);
  std::vector<LayoutWindow> laid;
  std::vector<WindowGeometry*> laid_geometry;
  // In the order of the geometry settings (vfo, mid, right, scope...): the
  // main windows keep their places first, the tool windows go around them.
  for (WindowRow row : geometry_order) {
    WindowState& state = app.windows[row];
    if (!state.show) continue;
    const Size inner = size_on_screen(floating_window(row), state.geometry);
    const Rect outer{state.geometry.x, state.geometry.y, inner.width + left + right, inner.height + top + bottom};
    if (rows[row_index(row)]) {
      laid.push_back(LayoutWindow{Point{outer.left, outer.top}, Size{outer.width, outer.height}});
      laid_geometry.push_back(&state.geometry);
    } else {
      fixed.push_back(outer);  // a place of the operator's own is never moved
    }
  }
  const auto places = lay_out_windows(laid, *area, fixed);
  for (std::size_t k = 0; k < places.size(); ++k) {
    if (!places[k]) continue;
    laid_geometry[k]->x = places[k]->x;
    laid_geometry[k]->y = places[k]->y;
  }
}

void recenter_windows(App& app, const UiContext& strip) {
  for (WindowRow row : geometry_order) app.windows[row].geometry = default_geometry(floating_window(row));
  place_windows_again(app);
  for (std::size_t row = 0; row < floating_window_count; ++row)
    if (floating_window_table[row].shown_by_recenter) app.windows[row].show = true;
  app.show_keyer_window = true;
  WindowRowFlags every_row;
  every_row.fill(true);
  lay_out_shown_windows(app, strip, every_row);
  save_settings(app);
}
