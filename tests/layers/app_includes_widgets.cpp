// Must not build: the App including the widgets drawn above it.
#include "gui/widgets/widgets.hpp"
