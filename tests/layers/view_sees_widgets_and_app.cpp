// Builds: a window sees the shared widgets, the App and what lies below.
#include "comm/radio_command.hpp"
#include "database/store.hpp"
#include "gui/app/app.hpp"
#include "gui/view/window_contents.hpp"
#include "gui/widgets/widgets.hpp"
#include "platform/toolkit/ui_context.hpp"
