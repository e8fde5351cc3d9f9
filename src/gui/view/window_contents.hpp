#pragma once
// The contents of the floating windows of this folder, one source file per
// window, and what the main strip draws. src/main binds them to the rows of
// floating_window_table; the App's wrappers call them inside each window's
// central panel.
struct App;
class UiContext;

void wiki_window_content(App& app, UiContext& ui);
void config_window_content(App& app, UiContext& ui);
void memory_manager_content(App& app, UiContext& ui);
void csv_window_content(App& app, UiContext& ui);
void gains_window_content(App& app, UiContext& ui);
void menu_window_content(App& app, UiContext& ui);
void vfo_window_content(App& app, UiContext& ui);
void reception_window_content(App& app, UiContext& ui);
void bands_window_content(App& app, UiContext& ui);
void clock_window_content(App& app, UiContext& ui);

// Input handled by the VFO window's wrapper after its content: the wheel,
// the arrow keys and the Space bar.
void vfo_window_input(App& app, UiContext& ui);

// The main strip's top panel: menu toggle, version, link state, link buttons.
void draw_top_bar(App& app, UiContext& ui);
// The main strip's central panel below the top bar.
void draw_desktop();
