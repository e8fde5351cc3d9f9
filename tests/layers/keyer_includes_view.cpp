// Must not build: a window folder including another window folder.
#include "gui/view/vfo_window.hpp"
