// Must not build: the App including the binding of its windows.
#include "main/window_binding.hpp"
