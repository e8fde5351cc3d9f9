/*
 * Asks an external file-selection program for one path. The filters become dialog arguments, and
 * the program is spawned with its standard output on a pipe and its input from /dev/null.
 * Everything it prints is read until end of file before the child is reaped. An abnormal or
 * non-zero exit, or empty output, means no choice was made; a pipe or spawn failure is an error.
 */
#include "platform/file_dialog.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

// Passed to posix_spawnp so that the dialog inherits this process's environment.
extern char** environ;

namespace {

// Upper-case copies too: the extension filter of a native dialog ignores case.
std::string pattern_list(const std::vector<std::string>& extensions) {
  std::string out;
  for (const auto& e : extensions) {
    std::string upper = e;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!out.empty()) out += ' ';
    out += "*." + e;
    // Added only when upper-casing changed something: {"wav", "MP3"} gives "*.wav *.WAV *.MP3".
    if (upper != e) out += " *." + upper;
  }
  return out;
}

}  // namespace

std::vector<std::string> file_dialog_arguments(const std::vector<FileFilter>& filters) {
  std::vector<std::string> args = {"--file-selection"};
  // A filter named Audio with {"wav"} gives "--file-filter=Audio | *.wav *.WAV".
  for (const auto& f : filters) args.push_back("--file-filter=" + f.name + " | " + pattern_list(f.extensions));
  return args;
}

Result<std::optional<std::string>> pick_file(const std::vector<FileFilter>& filters, const std::string& program) {
  std::vector<std::string> args = file_dialog_arguments(filters);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  // argv points into the strings of args, which must stay alive until the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return fail(std::error_code(errno, std::system_category()).message());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return fail("Dialogue de fichier indisponible (" + program + ") : " +
                std::error_code(rc, std::system_category()).message());
  }

  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  ::close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // zenity ends with 1 on cancel and prints the path followed by one newline.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::optional<std::string>{};
  // Only one trailing newline is removed.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  if (out.empty()) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(out)};
}
