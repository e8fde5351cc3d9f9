/*
 * Performs one GET on a fresh libcurl easy handle, collecting the body into a Sink through
 * write_body. The options set the timeout, the body limit (checked as data arrives and also passed
 * to libcurl), the allowed scheme and the CA file, while peer and host verification stay on. A
 * transport failure, a status of 400 or more or an over-limit body becomes an HttpError, and any
 * other status outside 2xx is refused after the transfer.
 */
#include "platform/http.hpp"

#include <memory>

#include <curl/curl.h>
#include <fmt/format.h>

namespace {

struct Sink {
  std::string body;
  std::size_t limit = 0;
  bool over_limit = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  std::size_t n = size * count;
  // With a limit of 100, 90 bytes held and a 20-byte chunk, 110 exceeds 100: the chunk is not kept
  // and over_limit records why.
  if (sink->limit != 0 && sink->body.size() + n > sink->limit) {
    sink->over_limit = true;
    return 0;  // makes the transfer fail
  }
  sink->body.append(data, n);
  return n;
}

void global_init_once() {
  // The static's initializer runs once, on the first call from any thread.
  static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  (void)done;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

}  // namespace

tl::expected<std::string, HttpError> http_get(const std::string& url, const HttpOptions& options) {
  global_init_once();
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return tl::unexpected(HttpError{false, "client HTTP indisponible"});

  Sink sink;
  sink.limit = options.max_body_bytes;
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  // A status of 400 or more ends the transfer as an error, taking the rc != CURLE_OK path with
  // reading_body false.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // signals would reach other threads
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  if (options.timeout.count() > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.https_only) curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  if (options.max_body_bytes != 0)
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body_bytes));

  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  bool success_status = status >= 200 && status < 300;

  if (rc != CURLE_OK) {
    HttpError error;
    // True, for example, when a 200 answer ran past the body limit or timed out mid-body.
    error.reading_body = success_status;
    if (sink.over_limit || rc == CURLE_FILESIZE_EXCEEDED)
      error.description = fmt::format("réponse de plus de {} octets", options.max_body_bytes);
    else
      error.description = error_buffer[0] ? error_buffer : curl_easy_strerror(rc);
    return tl::unexpected(std::move(error));
  }
  // Without redirects followed, a 1xx or 3xx answer carries no wanted body.
  if (!success_status) return tl::unexpected(HttpError{false, fmt::format("réponse HTTP {} inattendue", status)});
  return std::move(sink.body);
}
