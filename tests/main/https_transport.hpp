#pragma once
// The local test server over TLS: a self-signed certificate made for the
// test, and the transport that speaks TLS on each connection.
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/local_http_server.hpp"

// Makes a self-signed certificate and key named for subject_alt_name
// ("IP:127.0.0.1", "DNS:elsewhere.invalid"): name.pem and name.key in folder.
inline void make_self_signed_certificate(const std::filesystem::path& folder, const std::string& name,
                                         const std::string& subject_alt_name) {
  std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=station-test -addext subjectAltName=" +
                        subject_alt_name + " -days 1 -keyout '" + (folder / (name + ".key")).string() + "' -out '" +
                        (folder / (name + ".pem")).string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl req failed");
}

// TLS with this certificate and key on every connection.
inline ServerTransport https_transport(const std::filesystem::path& certificate, const std::filesystem::path& key) {
  signal(SIGPIPE, SIG_IGN);  // the client may hang up in the middle of a body
  std::shared_ptr<SSL_CTX> ctx(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
  if (!ctx || SSL_CTX_use_certificate_file(ctx.get(), certificate.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx.get(), key.c_str(), SSL_FILETYPE_PEM) != 1)
    throw std::runtime_error("TLS set-up failed");

  class TlsConnection final : public ServerConnection {
   public:
    TlsConnection(int fd, std::shared_ptr<SSL_CTX> ctx) : ServerConnection(fd), ctx_(std::move(ctx)) {
      ssl_ = SSL_new(ctx_.get());
      SSL_set_fd(ssl_, fd);
    }
    ~TlsConnection() override {
      SSL_free(ssl_);
      ERR_clear_error();
    }
    bool start() override { return SSL_accept(ssl_) == 1; }
    long read(char* buffer, std::size_t size) override {
      return SSL_read(ssl_, buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
    }
    bool buffered() const override { return SSL_pending(ssl_) > 0; }
    long write(const char* data, std::size_t size) override {
      return SSL_write(ssl_, data, static_cast<int>(std::min<std::size_t>(size, 1 << 16)));
    }
    void finish() override { SSL_shutdown(ssl_); }

   private:
    std::shared_ptr<SSL_CTX> ctx_;
    SSL* ssl_ = nullptr;
  };

  return ServerTransport{"https", [ctx](int fd) -> std::unique_ptr<ServerConnection> {
                           return std::make_unique<TlsConnection>(fd, ctx);
                         }};
}

// An answer in two pieces, the head and the body, each after its stall.
struct HttpsReply {
  int status = 200;
  std::string body;
  bool with_length = true;  // without it the body ends with the connection
  std::chrono::milliseconds stall_before_head{0};
  std::chrono::milliseconds stall_before_body{0};
};

inline std::vector<LocalHttpServer::Piece> https_answer(const HttpsReply& reply) {
  return {{reply.stall_before_head,
           LocalHttpServer::head(reply.status, "Test", "text/html", reply.body.size(), reply.with_length)},
          {reply.stall_before_body, reply.body}};
}
