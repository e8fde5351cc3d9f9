#pragma once
// Native question box with "Oui" and "Non". It needs no window and may be
// shown before the toolkit has started.
#include <string>

// Blocks until answered. True only for "Oui": "Non", closing the box or a box
// that could not be shown all count as no.
bool ask_yes_no(const std::string& caption, const std::string& text);
