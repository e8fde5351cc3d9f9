/*
 * Font paths point into a fonts folder beside the running executable, whose path comes from
 * GetModuleFileNameW.
 */
#include "platform/toolkit/font_files.hpp"

#include <windows.h>

#include <string>

namespace {

std::filesystem::path program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A result that fills the whole buffer may be cut off, so the buffer doubles from MAX_PATH
    // until the path fits.
    if (n < path.size()) {
      path.resize(n);
      return std::filesystem::path(path).parent_path();
    }
    path.resize(path.size() * 2);  // a long path: try again with room for it
  }
}

}  // namespace

std::filesystem::path dejavu_font_file(std::string_view file_name) {
  return program_folder() / "fonts" / file_name;
}

std::filesystem::path emoji_font_file() { return program_folder() / "fonts" / "NotoColorEmoji.ttf"; }
