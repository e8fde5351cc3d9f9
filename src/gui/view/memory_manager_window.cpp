#include "gui/app/window_contents.hpp"

// Not built yet: the window shows its frame with an empty panel.
void memory_manager_content(App&, UiContext&) {}
