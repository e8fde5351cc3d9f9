#pragma once
// Hands a web address, unchanged, to the system's default browser.
#include <string>

#include "platform/result.hpp"

// Success means the system took the request, not that a page opened.
Result<void> open_in_browser(const std::string& address);
