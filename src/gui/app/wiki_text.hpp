#pragma once
// The mini-wiki text "info.txt" in the working directory.
#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* wiki_file_name = "info.txt";

// Shown, and written to a new "info.txt", when the file is missing or unusable.
extern const std::string_view default_info_text;

// The file's content when it can be read and is UTF-8 text.
std::optional<std::string> read_wiki_file();

// The start-up text: the file's content; the default text when the file is
// missing (then written to a new file) or unusable (then left untouched).
std::string load_wiki_text_at_start();
