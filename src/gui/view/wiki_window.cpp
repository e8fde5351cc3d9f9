#include "gui/app/window_contents.hpp"

// Not built yet: the window shows its frame with an empty panel.
void wiki_window_content(App&, UiContext&) {}
