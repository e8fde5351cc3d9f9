#include "gui/app/window_contents.hpp"

// Not built yet: the window shows its frame with an empty panel.
void keyer_window_frame(App&, UiContext&) {}
