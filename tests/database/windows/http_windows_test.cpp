// The HTTP client on Windows (libcurl with Schannel) against the server of
// scripts/windows/http_peer.py: STATION_TEST_HTTP and STATION_TEST_HTTPS give
// its two base addresses, STATION_TEST_CA its certificate; without them the
// tests are skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/http.hpp"
#include "support/under_wine.hpp"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class WindowsHttp : public testing::Test {
 protected:
  void SetUp() override {
    if (http_.empty() || https_.empty() || ca_.empty()) GTEST_SKIP() << "no HTTP test server named";
  }
  std::string http_ = env("STATION_TEST_HTTP");
  std::string https_ = env("STATION_TEST_HTTPS");
  std::string ca_ = env("STATION_TEST_CA");
};

TEST_F(WindowsHttp, PlainGetGivesTheBodyOrTheFailure) {
  auto body = http_get(http_ + "/bytes/5");
  ASSERT_TRUE(body.has_value()) << body.error().description;
  EXPECT_EQ(*body, "aaaaa");

  const auto missing = http_get(http_ + "/absent");
  ASSERT_FALSE(missing.has_value());
  EXPECT_FALSE(missing.error().reading_body);
  EXPECT_THAT(missing.error().description, HasSubstr("404"));

  HttpOptions secure_only;
  secure_only.https_only = true;
  EXPECT_FALSE(http_get(http_ + "/bytes/5", secure_only).has_value());
}

TEST_F(WindowsHttp, BodyLimitAndTimeOut) {
  HttpOptions options;
  options.max_body_bytes = 1000;
  EXPECT_TRUE(http_get(http_ + "/bytes/1000", options).has_value());
  const auto over = http_get(http_ + "/bytes/1001", options);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().description, "réponse de plus de 1000 octets");

  HttpOptions quick;
  quick.timeout = 300ms;
  EXPECT_FALSE(http_get(http_ + "/slow", quick).has_value());
}

// The refusals come first: a session the system's TLS layer has once set up
// with a host may be taken up again without a new check.
TEST_F(WindowsHttp, TlsPeerAndHostNameAreVerified) {
  HttpOptions trusted;
  trusted.https_only = true;
  trusted.ca_file = ca_;
  trusted.timeout = 3s;

  // With the system's own store the check is Schannel's, which wine's
  // Schannel does not make: there the certificate would pass.
  if (!under_wine()) {
    HttpOptions system_store = trusted;
    system_store.ca_file.clear();
    EXPECT_FALSE(http_get(https_ + "/bytes/3", system_store).has_value()) << "a certificate nobody vouches for";
  }

  // The certificate names "localhost", not the address.
  std::string by_address = https_;
  by_address.replace(by_address.find("localhost"), 9, "127.0.0.1");
  EXPECT_FALSE(http_get(by_address + "/bytes/3", trusted).has_value());

  auto body = http_get(https_ + "/bytes/3", trusted);
  ASSERT_TRUE(body.has_value()) << body.error().description;
  EXPECT_EQ(*body, "aaa");
}

}  // namespace
