#pragma once
// A small HTTP server on 127.0.0.1 for tests: it listens on an ephemeral port
// and answers every request with the same bytes, in pieces each written after
// a stall of its own, then closes the connection. It records the request heads
// it received. Plain HTTP by default; a transport can put TLS (or anything
// else) between the socket and the bytes (tests/main/https_transport.hpp).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/loopback_listener.hpp"

// One accepted connection as the server reads and writes it; this one is the
// plain socket.
class ServerConnection {
 public:
  explicit ServerConnection(int fd) : fd_(fd) {}
  virtual ~ServerConnection() = default;
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Before the request is read (a TLS handshake); false drops the client.
  virtual bool start() { return true; }
  // Bytes of the request; 0 or less when the client is gone.
  virtual long read(char* buffer, std::size_t size) { return ::recv(fd_, buffer, size, 0); }
  // Whether bytes wait on the connection without touching the socket.
  virtual bool buffered() const { return false; }
  virtual long write(const char* data, std::size_t size) { return ::send(fd_, data, size, MSG_NOSIGNAL); }
  // After the whole answer.
  virtual void finish() { ::shutdown(fd_, SHUT_WR); }

  int fd() const { return fd_; }

 private:
  int fd_;
};

struct ServerTransport {
  std::string scheme = "http";
  std::function<std::unique_ptr<ServerConnection>(int fd)> connect = [](int fd) {
    return std::make_unique<ServerConnection>(fd);
  };
};

class LocalHttpServer {
 public:
  // A part of the answer and the wait before it is written.
  struct Piece {
    std::chrono::milliseconds stall{0};
    std::string bytes;
  };

  // delay: time to wait after the request before answering.
  explicit LocalHttpServer(std::string response, std::chrono::milliseconds delay = {})
      : LocalHttpServer({Piece{delay, std::move(response)}}) {}
  explicit LocalHttpServer(std::vector<Piece> answer, ServerTransport transport = {})
      : answer_(std::move(answer)), transport_(std::move(transport)) {
    listen_fd_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;
  ~LocalHttpServer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    ::close(listen_fd_);
  }

  std::uint16_t port() const { return port_; }
  std::string base_url() const { return transport_.scheme + "://127.0.0.1:" + std::to_string(port_); }
  // The request heads read so far, whole.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  // Without a length, the body ends with the connection.
  static std::string head(int status, std::string_view reason, std::string_view content_type, std::size_t length,
                          bool with_length = true) {
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) +
                       "\r\nContent-Type: " + std::string(content_type) + "\r\n";
    if (with_length) text += "Content-Length: " + std::to_string(length) + "\r\n";
    return text + "Connection: close\r\n\r\n";
  }
  static std::string answer(int status, std::string_view reason, std::string_view body) {
    return head(status, reason, "text/plain", body.size()) + std::string(body);
  }
  static std::string ok(std::string_view body) { return answer(200, "OK", body); }

  // A loopback port with nobody listening on it.
  static std::uint16_t closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
  }

 private:
  bool stopping() {
    std::lock_guard lock(mutex_);
    return stop_;
  }

  // False when the server is stopping.
  bool stall(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, time, [this] { return stop_; });
  }

  void serve() {
    while (!stopping()) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int client = ::accept(listen_fd_, nullptr, nullptr);
      if (client < 0) continue;
      // A client that stops reading or writing halfway never holds the server.
      timeval limit{5, 0};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      {
        auto connection = transport_.connect(client);
        handle(*connection);
      }
      ::close(client);
    }
  }

  void handle(ServerConnection& connection) {
    if (!connection.start()) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && !stopping()) {
      pollfd p{connection.fd(), POLLIN, 0};
      if (!connection.buffered() && ::poll(&p, 1, 20) <= 0) continue;
      const long n = connection.read(buffer, sizeof buffer);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t end = request.find("\r\n\r\n");
    if (end == std::string::npos) return;  // stopping
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request.substr(0, end + 4));
    }
    for (const Piece& piece : answer_) {
      if (!stall(piece.stall)) return;
      std::string_view rest = piece.bytes;
      while (!rest.empty()) {
        const long n = connection.write(rest.data(), rest.size());
        if (n <= 0) return;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
    }
    connection.finish();
  }

  std::vector<Piece> answer_;
  ServerTransport transport_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::vector<std::string> requests_;
  std::thread thread_;
};
