#pragma once
// The call launcher's files: uploads copied into the working directory's
// "samples" folder, and the length of an MP3 as the editor's seconds.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.hpp"

// Copies the picked file to "samples/<its name>", replacing a file of that
// name, and gives that relative path. The copy always lands inside the
// folder: only the picked path's last part is used, "." and ".." are refused
// and a link already standing at the destination is replaced, not followed.
// Fails with a warning text when the folder cannot be made; none when there
// is nothing to copy or the copy fails.
Result<std::optional<std::string>> copy_into_samples(const std::filesystem::path& picked);

// The file's whole length as seconds (whole seconds plus nanoseconds / 10^9);
// none when the decoder cannot read the file or tell its length. Fails only
// when the file cannot be opened.
Result<std::optional<float>> measure_mp3_seconds(const std::string& path);
