/*
 * Serves one fixed HTTP reply over TLS on the loopback interface, for tests that need a real HTTPS
 * peer. The constructor loads the certificate and key into an OpenSSL context, opens the listener
 * and starts one worker thread. That thread accepts clients one at a time, reads each request
 * head, records its first line and writes the reply, pausing where Reply asks. The mutex guards
 * stop_ and requests_, which the worker shares with the test thread, and the condition variable
 * lets the destructor cut any pause short.
 */
#pragma once
// A one-reply HTTPS server on 127.0.0.1 for the tests: every connection gets
// the same answer, after the configured stalls.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_listener.hpp"

// Makes a self-signed certificate and key named for subject_alt_name
// ("IP:127.0.0.1", "DNS:elsewhere.invalid"): name.pem and name.key in folder.
inline void make_self_signed_certificate(const std::filesystem::path& folder, const std::string& name,
                                         const std::string& subject_alt_name) {
  // The paths are single-quoted for the shell and all output is discarded, so a failure shows only
  // as a nonzero exit status.
  std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=station-test -addext subjectAltName=" +
                        subject_alt_name + " -days 1 -keyout '" + (folder / (name + ".key")).string() + "' -out '" +
                        (folder / (name + ".pem")).string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl req failed");
}

class TlsTestServer {
 public:
  struct Reply {
    int status = 200;
    std::string body;
    bool with_length = true;  // without it the body ends with the connection
    std::chrono::milliseconds stall_before_head{0};
    std::chrono::milliseconds stall_before_body{0};
  };

  TlsTestServer(const std::filesystem::path& certificate, const std::filesystem::path& key, Reply reply)
      : reply_(std::move(reply)) {
    signal(SIGPIPE, SIG_IGN);  // the client may hang up in the middle of a body
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate_file(ctx_, certificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("TLS set-up failed");
    listener_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { run(); });
  }
  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;
  // stop_ is set under the lock before notifying, so a pending stall ends at once; the join comes
  // before the listener and context are freed, because serve may still be using them.
  ~TlsTestServer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    close(listener_);
    SSL_CTX_free(ctx_);
  }

  std::string base_address() const { return "https://127.0.0.1:" + std::to_string(port_); }

  // The request lines ("GET /path HTTP/1.1") of the requests read so far.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void run() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stop_) return;
      }
      pollfd waiting{listener_, POLLIN, 0};
      // The 20 ms timeout bounds how long the loop takes to notice stop_ when no client arrives.
      if (poll(&waiting, 1, 20) <= 0) continue;
      int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      // Five-second send and receive limits keep a silent client from holding the only serving
      // thread, and with it the destructor, without end.
      timeval limit{5, 0};
      setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      serve(client);
      close(client);
    }
  }

  // False when the server is stopping.
  bool stall(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    // The predicate form returns true once stop_ is set, so the negation is true only when the
    // whole pause ran out.
    return !wake_.wait_for(lock, time, [this] { return stop_; });
  }

  void serve(int client) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, client);
    // A failed handshake, an incomplete request or a stop during the first pause sends nothing at
    // all.
    if (SSL_accept(ssl) == 1 && read_request(ssl) && stall(reply_.stall_before_head)) {
      std::string head = "HTTP/1.1 " + std::to_string(reply_.status) + " Test\r\nContent-Type: text/html\r\n";
      if (reply_.with_length) head += "Content-Length: " + std::to_string(reply_.body.size()) + "\r\n";
      head += "Connection: close\r\n\r\n";
      // When with_length is false, this close after the body is the client's only sign that the
      // body is complete.
      if (write_all(ssl, head) && stall(reply_.stall_before_body) && write_all(ssl, reply_.body)) SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ERR_clear_error();
  }

  bool read_request(SSL* ssl) {
    std::string request;
    char buffer[1024];
    // Only the head is read, up to its blank line; a close or error before it returns false and
    // records nothing.
    while (request.find("\r\n\r\n") == std::string::npos) {
      int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0) return false;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    std::lock_guard lock(mutex_);
    requests_.push_back(request.substr(0, request.find("\r\n")));
    return true;
  }

  static bool write_all(SSL* ssl, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
      // Writes at most 64 KiB per call, which also keeps the length within SSL_write's int
      // argument.
      int n = SSL_write(ssl, data.data() + done, static_cast<int>(std::min<std::size_t>(data.size() - done, 1 << 16)));
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  Reply reply_;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::vector<std::string> requests_;
  std::thread thread_;
};
