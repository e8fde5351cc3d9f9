#pragma once
// A virtual null-modem cable between two pseudo-terminals, as a virtual serial
// port driver makes one: what a program writes at one end is read at the
// other, and once the program at the client end has let go of its end (no
// descriptor left), the proxy end hangs up, after the bytes still on the way
// have been read there. (socat keeps its own ends open, so nobody ever sees
// the other side go.)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

class VirtualCable {
 public:
  VirtualCable() {
    termios tio{};
    cfmakeraw(&tio);
    char name[256] = {};
    if (openpty(&proxy_master_, &proxy_keeper_, name, &tio, nullptr) != 0) throw std::runtime_error("openpty failed");
    proxy_end = name;
    int client_slave = -1;
    if (openpty(&client_master_, &client_slave, name, &tio, nullptr) != 0) throw std::runtime_error("openpty failed");
    client_end = name;
    ::close(client_slave);  // from now on the client end is held by the client alone
    thread_ = std::thread([this] { relay(); });
  }
  VirtualCable(const VirtualCable&) = delete;
  VirtualCable& operator=(const VirtualCable&) = delete;
  ~VirtualCable() {
    running_ = false;
    thread_.join();
    for (int fd : {proxy_master_, proxy_keeper_, client_master_})
      if (fd >= 0) ::close(fd);
  }

  // The proxy end has hung up.
  bool hung_up() const { return hung_up_; }

  std::string proxy_end;   // the station's proxy opens this one
  std::string client_end;  // the other program opens this one

 private:
  // Bytes that arrived at the proxy end and were not read there yet.
  int unread_at_proxy_end() const {
    int n = 0;
    return ioctl(proxy_keeper_, FIONREAD, &n) == 0 ? n : 0;
  }

  void relay() {
    using namespace std::chrono_literals;
    bool client_seen = false;
    auto last_to_proxy = std::chrono::steady_clock::now();
    while (running_) {
      pollfd fds[2] = {{client_master_, POLLIN, 0}, {proxy_master_, POLLIN, 0}};
      if (poll(fds, 2, 2) < 0 && errno != EINTR) return;
      // Until a client opens its end, that end reads as hung up.
      if (!(fds[0].revents & POLLHUP)) client_seen = true;
      char buf[4096];
      if (fds[0].revents & POLLIN) {
        const ssize_t n = ::read(client_master_, buf, sizeof buf);
        if (n > 0) {
          client_seen = true;
          write_all(proxy_master_, buf, static_cast<std::size_t>(n));
          last_to_proxy = std::chrono::steady_clock::now();
          continue;  // what the client wrote before it left comes first
        }
      }
      if (fds[1].revents & POLLIN) {
        const ssize_t n = ::read(proxy_master_, buf, sizeof buf);
        if (n > 0) write_all(client_master_, buf, static_cast<std::size_t>(n));
      }
      if (client_seen && (fds[0].revents & POLLHUP)) {
        // A hang-up drops what the proxy end has not read: the bytes on the
        // way (the kernel hands them on a moment after the write) are read
        // there first.
        const auto until = std::chrono::steady_clock::now() + 5s;
        while ((unread_at_proxy_end() > 0 || std::chrono::steady_clock::now() - last_to_proxy < 50ms) &&
               std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(1ms);
        ::close(proxy_master_);  // hangs up every descriptor of the proxy end
        proxy_master_ = -1;
        hung_up_ = true;
        return;
      }
      if (!client_seen) std::this_thread::sleep_for(1ms);
    }
  }

  static void write_all(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n <= 0) return;  // nobody at that end: the bytes are lost, as on a cable
      done += static_cast<std::size_t>(n);
    }
  }

  int proxy_master_ = -1;
  int proxy_keeper_ = -1;  // keeps the proxy end alive between opens, and shows what waits there
  int client_master_ = -1;
  std::atomic<bool> running_{true};
  std::atomic<bool> hung_up_{false};
  std::thread thread_;
};
