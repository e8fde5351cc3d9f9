/*
 * Copies a picked sound file into the working directory's "samples" folder and measures an MP3's
 * length in seconds. copy_into_samples builds the destination from the picked path's last part
 * only and hands back the relative path text that the call launcher stores in a slot.
 * measure_mp3_seconds opens the file through the audio layer and asks the MP3 decoder for its
 * total length. Both functions fail only in the cases that deserve a warning and give an empty
 * optional for quiet refusals.
 */
#include "gui/keyer/keyer_files.hpp"

#include <fmt/format.h>

#include <chrono>
#include <string_view>

#include "platform/audio_playback.hpp"
#include "platform/file_io.hpp"
#include "platform/utf8.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view samples_folder = "samples";

}  // namespace

Result<std::optional<std::string>> copy_into_samples(const fs::path& picked) {
  const fs::path folder{std::string(samples_folder)};
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder)) {
    // When no error code was set but the path still is not a directory, the fixed text explains
    // why.
    const std::string why = ec ? ec.message() : "un fichier porte déjà ce nom";
    return fail(fmt::format("Impossible de créer le dossier '{}' : {}", samples_folder, why));
  }
  const fs::path name = picked.filename();
  // The file name of a path ending in a separator is empty, and "." or ".." would name the folder
  // itself or its parent.
  if (name.empty() || name == "." || name == "..") return std::optional<std::string>{};
  const fs::path destination = folder / name;
  const std::string text = path_text(destination);
  if (!is_valid_utf8(text)) return std::optional<std::string>{};

  // A link standing at the destination is removed first, so the copy writes a new file inside the
  // folder rather than writing through the link.
  if (fs::is_symlink(fs::symlink_status(destination, ec))) fs::remove(destination, ec);
  // Picking a file that already is the destination copies nothing and gives its path.
  if (fs::exists(destination, ec) && fs::equivalent(picked, destination, ec)) return std::optional<std::string>{text};
  if (!fs::is_regular_file(picked, ec)) return std::optional<std::string>{};
  if (!fs::copy_file(picked, destination, fs::copy_options::overwrite_existing, ec) || ec)
    return std::optional<std::string>{};
  return std::optional<std::string>{text};
}

Result<std::optional<float>> measure_mp3_seconds(const std::string& path) {
  auto file = AudioFile::open(path);
  if (!file) return fail(file.error());
  auto source = Mp3Source::open(std::move(*file));
  // A file that opens but does not decode is a quiet empty result, not a failure.
  if (!source) return std::optional<float>{};
  const auto length = source->total_length();
  if (!length) return std::optional<float>{};
  // The length is split into whole seconds plus a remainder and summed in double before narrowing
  // to float. For example, 3 s and 250000000 ns give 3.25.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(*length);
  const auto rest = *length - whole;
  return std::optional<float>{static_cast<float>(static_cast<double>(whole.count()) +
                                                 static_cast<double>(rest.count()) / 1e9)};
}
