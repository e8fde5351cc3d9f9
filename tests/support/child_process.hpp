/*
 * A child is started by the constructor through posix_spawnp, with the write end of a pipe as its
 * stdout, /dev/null as its stdin and, when asked, a file as its stderr. The parent keeps only the
 * read end. wait() alternates between reading that pipe and checking, without blocking, whether
 * the child has ended, until it ends or the deadline passes. stop() and the destructor escalate
 * from SIGTERM to SIGKILL and always reap the child. A pid_ of -1 means there is no child left to
 * signal or wait for.
 */
#pragma once
// An outside program run by a test: argv elements passed as they are (no
// shell), its standard output captured, bounded in time, ended by its own pid.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class ChildProcess {
 public:
  // Starts `argv[0]` from the PATH; with capture, its stdout is read by wait().
  // Its stderr goes to `stderr_file` when one is named.
  explicit ChildProcess(const std::vector<std::string>& argv, bool capture = true,
                        const std::string& stderr_file = {}) {
    // The pointers refer into the strings of `argv`, and the list ends with the null entry that
    // posix_spawnp needs.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (capture) {
      // With O_CLOEXEC, the child keeps only the copy made on its stdout, so end of file comes
      // once the child itself closes it.
      if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
      posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    }
    // With stdin on /dev/null, a program that reads input sees end of file at once instead of
    // waiting on the test's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!stderr_file.empty())
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
    const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed even when the spawn failed; otherwise the read end would
    // never report end of file.
    if (capture) {
      ::close(fds[1]);
      out_fd_ = fds[0];
    }
    if (rc != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start " + argv[0]);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    stop();
    if (out_fd_ >= 0) ::close(out_fd_);
  }

  // Waits for the program to end within `limit` (then ends it); returns its stdout.
  std::string wait(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string out;
    while (pid_ > 0) {
      // Each pass waits up to 20 ms for output, and that wait is the loop's pause between checks.
      // Reading as the output arrives also keeps a child that writes more than the pipe holds from
      // blocking.
      drain(out, 20);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // A child ended by a signal keeps -1, the same as one that is still unreaped or was
        // stopped at the deadline.
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() > until) {
        stop();
        break;
      }
    }
    // Collects whatever the child wrote before exiting that was still in the pipe.
    drain(out, 0);
    return out;
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // After the loop has reaped the child, waitpid returns -1 rather than 0, so SIGKILL goes only
    // to a child still running after about 100 × 10 ms.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  int exit_status() const { return exit_status_; }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }

 private:
  // After the first read the timeout drops to 0, so the loop takes only what is already waiting.
  // At end of file the descriptor is closed, and the sleep stands in for the poll's wait so that
  // wait()'s loop does not spin.
  void drain(std::string& out, int wait_ms) {
    if (out_fd_ < 0) {
      if (wait_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
      return;
    }
    pollfd pfd{out_fd_, POLLIN, 0};
    while (poll(&pfd, 1, wait_ms) > 0) {
      char buf[4096];
      ssize_t n = ::read(out_fd_, buf, sizeof buf);
      if (n <= 0) {
        ::close(out_fd_);
        out_fd_ = -1;
        if (wait_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
        return;
      }
      out.append(buf, static_cast<std::size_t>(n));
      wait_ms = 0;
    }
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int exit_status_ = -1;
};
