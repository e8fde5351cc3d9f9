#pragma once
// A plain HTTP(S) GET over libcurl that returns the whole body.
#include <chrono>
#include <cstddef>
#include <string>

#include <tl/expected.hpp>

struct HttpOptions {
  // Bound on the whole request; zero leaves the client's default (none).
  std::chrono::milliseconds timeout{0};
  // Largest body accepted; zero means no limit.
  std::size_t max_body_bytes = 0;
  // Refuse any scheme but HTTPS.
  bool https_only = false;
  // PEM certificates to trust instead of the system's own; empty: the system's.
  std::string ca_file;
};

struct HttpError {
  // True when a success answer had begun and its body could not be read whole.
  bool reading_body = false;
  // The client's description of the failure.
  std::string description;
};

// Redirects are not followed; an answer outside 2xx is a failure. TLS peers
// and host names are always verified.
tl::expected<std::string, HttpError> http_get(const std::string& url, const HttpOptions& options = {});
