#pragma once
// The contents of the floating windows, one source file per window under
// src/gui/view, src/gui/scope and src/gui/keyer. The window wrappers call them
// inside each window's central panel.
struct App;
class UiContext;

void wiki_window_content(App& app, UiContext& ui);
void config_window_content(App& app, UiContext& ui);
void memory_manager_content(App& app, UiContext& ui);
void csv_window_content(App& app, UiContext& ui);
void gains_window_content(App& app, UiContext& ui);
void keyer_window_frame(App& app, UiContext& ui);
void menu_window_content(App& app, UiContext& ui);
void vfo_window_content(App& app, UiContext& ui);
void reception_window_content(App& app, UiContext& ui);
void bands_window_content(App& app, UiContext& ui);
void scope_window_content(App& app, UiContext& ui);
void clock_window_content(App& app, UiContext& ui);

// Input handled by a wrapper after its content: the VFO window's wheel, arrow
// keys and Space bar, and the scope window's wheel and arrow keys.
void vfo_window_input(App& app, UiContext& ui);
void scope_window_input(App& app, UiContext& ui);
