/*
 * Fixed Linux paths to the DejaVu fonts and the colour emoji font; nothing checks that the files
 * exist.
 */
#include "platform/toolkit/font_files.hpp"

std::filesystem::path dejavu_font_file(std::string_view file_name) {
  return std::filesystem::path("/usr/share/fonts/truetype/dejavu") / file_name;
}

std::filesystem::path emoji_font_file() { return "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"; }
