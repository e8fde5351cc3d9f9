#pragma once
// A native yes/no question with no owner window; it works before any window
// of the program exists.
#include <string>

// True only when the operator answers "Oui"; closing the box or a failure to
// show it count as "Non".
bool ask_yes_no(const std::string& title, const std::string& text);
