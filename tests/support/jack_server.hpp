#pragma once
// The JACK server with its dummy backend (48 kHz, two capture and two playback
// channels) through which the sound tests list real devices and run real
// streams. The test command starts one and names it in STATION_JACK_SERVER; a
// test program run on its own starts a private one, ended with the program.
// Use it before the first PortAudio call of the process:
//
//   TEST(Sound, Plays) { SKIP_WITHOUT_JACK(); ... }
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/xvfb_display.hpp"  // find_program

class JackServer {
 public:
  static JackServer& instance() {
    static JackServer server;
    return server;
  }

  bool ok() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }
  const std::string& name() const { return name_; }

  ~JackServer() { stop_private(); }
  // Whether this program started the server itself, which it may then end.
  bool is_private() const { return pid_ > 0; }
  // Ends a private server now; the test command's own server is left alone.
  void stop_private() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

 private:
  JackServer() {
    // PortAudio's JACK client must never start a server of its own.
    setenv("JACK_NO_START_SERVER", "1", 1);
    const char* shared = std::getenv("STATION_JACK_SERVER");
    if (shared && std::string(shared) == "failed") {
      problem_ = "le serveur JACK de la commande de test n'a pas démarré";
      return;
    }
    if (XvfbDisplay::find_program("jack_wait").empty()) {
      problem_ = "jack_wait est introuvable (paquet jackd2)";
      return;
    }
    if (shared && *shared) {
      use_name(shared);
      if (!wait_for_server()) problem_ = "le serveur JACK « " + name_ + " » ne répond pas";
      return;
    }
    // Names from a small set, as the test command's own (a killed server's
    // leftover in JACK's machine-wide table is taken over under its name): a
    // name in use by another test program ends the server at once, and the
    // next is tried; so is a server that ends at once on a loaded machine.
    for (int slot = 0; slot < 6; ++slot) {
      use_name("station-private-" + std::to_string(slot));
      if (server_answers()) continue;  // another test program's
      if (!start_private()) return;
      if (!wait_for_server()) {
        stop_private();
        continue;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == 0) return;  // ours answered, not one started meanwhile
      pid_ = -1;
    }
    problem_ = "aucun serveur JACK privé n'a démarré (station-private-0 à 5)";
  }

  void use_name(std::string name) {
    name_ = std::move(name);
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  }

  bool start_private() {
    const std::string jackd = XvfbDisplay::find_program("jackd");
    if (jackd.empty()) {
      problem_ = "jackd est introuvable (paquet jackd2)";
      return false;
    }
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // a crashed test leaves no server behind
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      // Real time where allowed, as the test command's own server.
      execl(jackd.c_str(), "jackd", "-n", name_.c_str(), "-R", "-d", "dummy", "-r", "48000", "-p", "256",
            "-C", "2", "-P", "2", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) {
      problem_ = "jackd n'a pas pu être lancé";
      return false;
    }
    return true;
  }

  // Up to ten seconds, giving up at once when a private server has ended.
  bool wait_for_server() {
    for (int i = 0; i < 100; ++i) {
      if (server_answers()) return true;
      if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      usleep(100000);
    }
    return false;
  }

  // jack_wait -c prints "running" or "not running". Its line is all that is
  // read: libjack's close can deadlock when other clients open at the same
  // time, so the checker is ended once it has answered, or after a second.
  bool server_answers() const {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t checker = fork();
    if (checker == 0) {
      close(fds[0]);
      dup2(fds[1], 1);
      freopen("/dev/null", "w", stderr);
      execlp("jack_wait", "jack_wait", "-c", "-s", name_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[64];
    pollfd readable{fds[0], POLLIN, 0};
    while (out.find('\n') == std::string::npos && poll(&readable, 1, 1000) > 0) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (checker > 0) {
      kill(checker, SIGKILL);
      waitpid(checker, nullptr, 0);
    }
    return out.rfind("running", 0) == 0;
  }

  std::string name_;
  std::string problem_;
  pid_t pid_ = -1;
};

// Skips the test, saying why, when no JACK server can be had.
#define SKIP_WITHOUT_JACK()                                                                             \
  do {                                                                                                  \
    if (!JackServer::instance().ok())                                                                   \
      GTEST_SKIP() << "Pas de serveur JACK factice, test audio sauté : " << JackServer::instance().problem(); \
  } while (0)
