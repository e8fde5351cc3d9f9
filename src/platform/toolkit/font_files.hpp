#pragma once
// Where the font files are. Linux: the folders of Debian's font packages
// (fonts-dejavu-core, fonts-noto-color-emoji). Windows: the "fonts" folder
// beside the program, where the build puts the same files.
#include <filesystem>
#include <string_view>

// A DejaVu face by its file name ("DejaVuSans.ttf").
std::filesystem::path dejavu_font_file(std::string_view file_name);
// The colour emoji font.
std::filesystem::path emoji_font_file();
