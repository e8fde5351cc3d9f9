#pragma once
// What the view layer draws for the frame itself, besides the window
// contents: the theme of each ImGui context, the top bar and the desktop of
// the main strip. Defined under src/gui/view.
struct App;
class UiContext;

// Rewrites the current ImGui context's style from the App's theme; every
// context (the strip's and each window's) gets it before anything is drawn.
void apply_theme(const App& app);
// The main strip's top panel: menu toggle, version, link state, link buttons.
void draw_top_bar(App& app, UiContext& ui);
// The main strip's central panel below the top bar.
void draw_desktop();
