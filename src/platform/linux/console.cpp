/*
 * Does nothing on Linux: the console is left as it is.
 */
#include "platform/console.hpp"

void use_utf8_console() {}
