// Must not build: a window folder including another window folder.
#include "gui/scope/scope_window.hpp"
