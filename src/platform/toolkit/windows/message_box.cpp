#include "platform/toolkit/message_box.hpp"

#include <windows.h>

#include "platform/windows/windows_text.hpp"

bool ask_yes_no(const std::string& caption, const std::string& text) {
  // No owner window: the box stands alone, before any window of the program.
  return MessageBoxW(nullptr, wide(text).c_str(), wide(caption).c_str(), MB_YESNO | MB_ICONINFORMATION) == IDYES;
}
