#include "gui/app/floating_windows.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cmath>
#include <cstdio>

#include "gui/app/frame.hpp"
#include "gui/app/space_bar.hpp"
#include "gui/app/strip_contents.hpp"
#include "gui/app/version.hpp"
#include "platform/toolkit/panels.hpp"


namespace {

std::atomic<std::uint32_t> menu_frames{0};

constexpr float geometry_floor = 100;   // smaller rectangles are not taken (a window being created or hidden)
constexpr float resize_threshold = 2.0f;

const WindowGeometryFields* geometry_of(const FloatingWindow& window) {
  if (window.geometry_prefix.empty()) return nullptr;
  for (const auto& fields : window_geometry_fields)
    if (fields.geometry_prefix == window.geometry_prefix) return &fields;
  return nullptr;
}

bool large_enough(const Rect& r) { return r.width >= geometry_floor && r.height >= geometry_floor; }

// As at start-up: a stored side below the start-up minimum puts both sides
// at the minimum (a call launcher minimised when it was last seen stores
// whatever it was told).
void raise_to_startup_minimum(App& app, const FloatingWindow& window) {
  const WindowGeometryFields* g = geometry_of(window);
  if (!g || !window.startup_minimum) return;
  if (app.*g->width < window.startup_minimum->width || app.*g->height < window.startup_minimum->height) {
    app.*g->width = window.startup_minimum->width;
    app.*g->height = window.startup_minimum->height;
  }
}

}  // namespace

std::string_view viewport_id(const FloatingWindow& window) {
  return window.id_text.empty() ? gains_viewport_id : window.id_text;
}

ViewportOptions window_options(const App& app, std::size_t row) {
  const FloatingWindow& window = floating_window_table[row];
  const WindowBinding& binding = window_bindings[row];
  ViewportOptions options;
  options.title = std::string(window.title);
  if (window.title_adds_version) format_version(options.title);
  if (window.wrapper == WindowWrapper::Gains) {
    options.inner_size = Size{window.default_size.width, window.default_size.height};
    return options;
  }
  if (const auto* g = geometry_of(window); g && !(app.*binding.open)) {
    options.position = Point{app.*g->x, app.*g->y};
    options.inner_size = Size{app.*g->width, app.*g->height};
  }
  if (window.os_minimum) options.min_inner_size = Size{window.os_minimum->width, window.os_minimum->height};
  return options;
}

void show_floating_window(App& app, std::size_t row, bool strip_closing, UiContext& ui) {
  const FloatingWindow& window = floating_window_table[row];
  const WindowBinding& binding = window_bindings[row];
  const WindowWrapper kind = window.wrapper;
  apply_theme(app);  // each viewport has an ImGui context, and a style, of its own
  const ViewportInfo& info = ui.info();

  if (kind == WindowWrapper::Gains) {
    central_panel(default_panel_frame(), [&] { binding.content(app, ui); });
    end_push_to_talk_on_release(app, ui);
    if (info.close_requested) app.*binding.show = false;
    return;
  }

  if (kind == WindowWrapper::Paced) pace_frame();
  app.*binding.open = true;

  // The menu window keeps nothing of its geometry in its first ten frames.
  bool keep = true;
  if (kind == WindowWrapper::Menu) keep = menu_frames.fetch_add(1) >= 10;

  const bool focus_named = kind == WindowWrapper::Paced || kind == WindowWrapper::Keyer;
  if (focus_named && info.focused.value_or(false)) app.focused_window = std::string(window.id_text);

  // The call launcher's window takes every rectangle it is told, minimised or not.
  const bool any_rect = kind == WindowWrapper::Keyer;
  const bool minimized = !any_rect && info.minimized.value_or(false);
  const WindowGeometryFields& g = *geometry_of(window);
  auto takes = [&](const std::optional<Rect>& r) { return r && (any_rect || large_enough(*r)); };
  auto store_geometry = [&] {
    if (takes(info.outer_rect)) {
      app.*g.x = info.outer_rect->left;
      app.*g.y = info.outer_rect->top;
    }
    if (takes(info.inner_rect)) {
      app.*g.width = info.inner_rect->width;
      app.*g.height = info.inner_rect->height;
    }
  };

  if (keep && !minimized && strip_closing) store_geometry();

  if (keep && !minimized && takes(info.inner_rect)) {
    const Rect& inner = *info.inner_rect;
    if (std::fabs(inner.width - app.*g.width) > resize_threshold ||
        std::fabs(inner.height - app.*g.height) > resize_threshold) {
      app.*g.width = inner.width;
      app.*g.height = inner.height;
      fmt::print("Resize {} -> L: {:.1f}, H: {:.1f}\n", window.resize_name, inner.width, inner.height);
      std::fflush(stdout);
    }
  }

  central_panel(default_panel_frame(), [&] { binding.content(app, ui); });
  if (window.id_text == "vfo_window") vfo_window_input(app, ui);
  if (window.id_text == "scope_window") scope_window_input(app, ui);
  end_push_to_talk_on_release(app, ui);  // the Space key may come up in any window

  if (info.close_requested) {
    if (keep && !minimized) store_geometry();
    if (kind == WindowWrapper::Menu) menu_frames = 0;
    if (kind == WindowWrapper::Keyer) app.show_keyer_window = false;
    app.*binding.show = false;
    app.*binding.open = false;
  }
}

void show_floating_windows(App& app, UiContext& ui, bool strip_closing, bool first_frame) {
  for (std::size_t row = 0; row < floating_window_table.size(); ++row) {
    const FloatingWindow& window = floating_window_table[row];
    const WindowBinding& binding = window_bindings[row];
    if (window.wrapper == WindowWrapper::Keyer) {
      // The stored flag opens the window in the first frame; afterwards the
      // live flag is what gets stored.
      if (first_frame && app.show_keyer_window)
        app.keyer_window_visible = true;
      else
        app.show_keyer_window = app.keyer_window_visible;
    }
    if (!(app.*binding.show)) {
      if (window.wrapper == WindowWrapper::Menu) menu_frames = 0;
      // Hidden from the menu or the strip: shown again, the window is created
      // at its stored place and size, not at the toolkit's size for a window
      // given none, which the size tracking would then store.
      if (binding.open && app.*binding.open) {
        app.*binding.open = false;
        raise_to_startup_minimum(app, window);
      }
      continue;
    }
    ui.show_viewport(viewport_id(window), window_options(app, row),
                     [&app, row, strip_closing](UiContext& v) { show_floating_window(app, row, strip_closing, v); });
  }
}

std::uint32_t menu_frame_counter() { return menu_frames.load(); }
void reset_menu_frame_counter() { menu_frames = 0; }

void recenter_windows(App& app) {
  for (std::size_t row = 0; row < floating_window_table.size(); ++row) {
    const FloatingWindow& window = floating_window_table[row];
    if (const auto* g = geometry_of(window)) {
      app.*g->width = window.default_size.width;
      app.*g->height = window.default_size.height;
      app.*g->x = window.default_position->x;
      app.*g->y = window.default_position->y;
    }
    if (const auto open = window_bindings[row].open) app.*open = false;
  }
  for (bool App::*show : {&App::scope_show_window, &App::keyer_window_visible, &App::show_keyer_window,
                          &App::show_mem_manager_window, &App::show_vfo_window, &App::show_mid_window,
                          &App::show_right_window, &App::show_clock_window, &App::show_menu_window})
    app.*show = true;
  save_settings(app);
}
