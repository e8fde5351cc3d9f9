#pragma once
// Where the App meets its windows: each row of floating_window_table bound
// to the content that draws it, and the main strip's own drawing. Nothing
// below this folder calls window code.
#include <memory>

#include "gui/app/floating_windows.hpp"
#include "platform/toolkit/ui_context.hpp"

const WindowContents& station_window_contents();

// The toolkit's creator: the App built from the working directory's
// settings, drawn with the station's windows.
std::unique_ptr<ToolkitApp> create_app(UiContext& ui);
