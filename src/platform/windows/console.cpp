/*
 * Sets the console output code page to UTF-8 for UTF-8 text.
 */
#include "platform/console.hpp"

#include <windows.h>

void use_utf8_console() { SetConsoleOutputCP(CP_UTF8); }
