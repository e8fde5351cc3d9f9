#pragma once
// The local HTML tutorials, opened in the web browser.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class UiContext;

// "file:///" + the file's path in the folder, with "/" for every "\" and no
// percent escapes: the browser takes spaces and accents as they are.
std::string tutorial_address(const std::filesystem::path& folder, std::string_view file_name);

// Opens a file of the working directory in a new browser tab after the
// frame. Nothing is reported: no working directory, a missing file or no
// browser all go unnoticed.
void open_tutorial(UiContext& ui, std::string_view file_name);
