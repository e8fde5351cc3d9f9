// Must not build: the App including a window.
#include "gui/view/window_contents.hpp"
