#include "gui/view/tutorial.hpp"

#include <algorithm>
#include <system_error>

#include "platform/file_io.hpp"
#include "platform/toolkit/ui_context.hpp"

std::string tutorial_address(const std::filesystem::path& folder, std::string_view file_name) {
  std::string path = path_text(folder / utf8_path(file_name));
  std::replace(path.begin(), path.end(), '\\', '/');
  // A POSIX path already starts with "/".
  std::string_view rest = path;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return "file:///" + std::string(rest);
}

void open_tutorial(UiContext& ui, std::string_view file_name) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) return;
  ui.open_url(tutorial_address(folder, file_name));
}
