/*
 * Tests http_get against LocalHttpServer: the body must come back byte for byte, and each failure
 * must carry a description and a reading_body flag that tells whether the body had begun.
 * HttpOptions can bound both the wait and the body size.
 */
#include "platform/http.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/local_http_server.hpp"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(HttpGet, ReturnsTheWholeBodyByteForByte) {
  // CR LF, a non-UTF-8 byte, 200000 bytes and an embedded NUL together catch any text conversion
  // or truncation. std::string(1, '\0') is needed because a NUL inside a literal would end the
  // appended text.
  std::string body = "line 1\r\nR\xE1" "dio\r\n" + std::string(200000, 'x') + std::string(1, '\0') + "end";
  LocalHttpServer server(LocalHttpServer::ok(body));
  auto got = http_get(server.base_url() + "/some/path.csv");
  ASSERT_TRUE(got) << got.error().description;
  EXPECT_EQ(*got, body);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_THAT(server.requests()[0], StartsWith("GET /some/path.csv HTTP/1.1\r\n"));
}

TEST(HttpGet, FailuresTellWhetherTheBodyHadBegun) {
  struct Case {
    const char* name;
    std::string response;
    bool reading_body;
    const char* mentions;
  };
  const Case cases[] = {
      {"error status", LocalHttpServer::answer(404, "Not Found", "missing"), false, "404"},
      {"server error", LocalHttpServer::answer(500, "Internal Server Error", ""), false, "500"},
      {"redirect", "HTTP/1.1 301 Moved\r\nLocation: https://elsewhere/\r\nContent-Length: 0\r\n\r\n", false, "301"},
      {"cut body", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly this", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpServer server(c.response);
    auto got = http_get(server.base_url() + "/x");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().reading_body, c.reading_body);
    EXPECT_FALSE(got.error().description.empty());
    EXPECT_THAT(got.error().description, HasSubstr(c.mentions));
  }
}

TEST(HttpGet, RefusedConnectionIsARequestFailure) {
  auto got = http_get("http://127.0.0.1:" + std::to_string(LocalHttpServer::closed_port()) + "/x");
  ASSERT_FALSE(got);
  EXPECT_FALSE(got.error().reading_body);
  EXPECT_FALSE(got.error().description.empty());
}

TEST(HttpGet, OptionalTimeoutAndSizeLimit) {
  {
    // The server answers after 3 s, well past the 200 ms time-out.
    LocalHttpServer slow(LocalHttpServer::ok("late"), 3s);
    auto got = http_get(slow.base_url() + "/x", HttpOptions{.timeout = 200ms});
    EXPECT_FALSE(got);
  }
  LocalHttpServer big(LocalHttpServer::ok(std::string(5000, 'x')));
  // The limit is inclusive: 5000 bytes fail a limit of 4999 and pass a limit of 5000.
  EXPECT_FALSE(http_get(big.base_url() + "/x", HttpOptions{.max_body_bytes = 4999}));
  auto fits = http_get(big.base_url() + "/x", HttpOptions{.max_body_bytes = 5000});
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->size(), 5000u);
}

}  // namespace
