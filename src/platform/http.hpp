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
};

struct HttpError {
  // True when a success answer had begun and its body could not be read whole.
  bool reading_body = false;
  // The client's description of the failure.
  std::string description;
};

// Redirects are not followed; an answer outside 2xx is a failure.
tl::expected<std::string, HttpError> http_get(const std::string& url, const HttpOptions& options = {});
