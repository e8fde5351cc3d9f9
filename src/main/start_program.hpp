#pragma once
// The program from its start to its end: timer resolution, the update offer,
// then the main strip and the App until the strip closes.
#include <string>

#include "platform/result.hpp"
#include "platform/toolkit/toolkit.hpp"

// The main strip's title, position and size.
StripOptions main_strip_options();

// Success, or the toolkit's start-up error.
Result<void> start_program();
