#include "gui/app/window_contents.hpp"

// Not built yet: the window shows its frame with an empty panel.
void csv_window_content(App&, UiContext&) {}
