#pragma once
// The native file-open dialog. Modal: the call returns when the dialog closes.
// Linux: zenity's file selection, started as a program with its arguments as
// they are (no shell), so no chosen name or filter can become a command.
// Windows: the common item dialog.
#include <optional>
#include <string>
#include <vector>

#include "platform/result.hpp"

struct FileFilter {
  std::string name;                     // "Audio MP3"
  std::vector<std::string> extensions;  // "mp3", without the dot
};

#ifdef _WIN32
// The chosen path, or none when the dialog was cancelled. Fails when the
// dialog cannot be shown.
Result<std::optional<std::string>> pick_file(const std::vector<FileFilter>& filters);

// The dialog's pattern text of a filter: "*.mp3;*.wav" (the dialog ignores case).
std::string file_dialog_patterns(const FileFilter& filter);
#else
// The zenity arguments after the program name, one per element.
std::vector<std::string> file_dialog_arguments(const std::vector<FileFilter>& filters);

// The chosen path, or none when the dialog was cancelled. Fails when the
// dialog program cannot run. `program` is looked up on the PATH.
Result<std::optional<std::string>> pick_file(const std::vector<FileFilter>& filters,
                                             const std::string& program = "zenity");
#endif
