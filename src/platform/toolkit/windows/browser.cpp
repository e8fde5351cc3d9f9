#include "platform/toolkit/browser.hpp"

#include <windows.h>
#include <shellapi.h>

#include "platform/windows/windows_text.hpp"

Result<void> open_in_browser(const std::string& address) {
  // The shell hands the address to the handler registered for its scheme.
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) return fail(system_error_text(static_cast<DWORD>(result == SE_ERR_NOASSOC ? ERROR_NO_ASSOCIATION
                                                                                                : GetLastError())));
  return {};
}
