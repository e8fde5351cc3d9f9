// The update check against a real HTTPS server on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "main/update_check.hpp"
#include "main/https_transport.hpp"
#include "support/temp_dir.hpp"

using namespace std::chrono_literals;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::MockFunction;
using ::testing::Return;
using ::testing::StartsWith;

namespace {
// The listing names only a setup newer than the running version, so a check that reads it in full
// goes on to ask the question.
const std::string newer_listing = "<a href=\"setup_zorvane_v16.2.0.exe\">setup_zorvane_v16.2.0.exe</a>\n";
}

class UpdateCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<TempDir>();
    make_self_signed_certificate(folder_->path(), "trusted", "IP:127.0.0.1");
    make_self_signed_certificate(folder_->path(), "stranger", "IP:127.0.0.1");
    make_self_signed_certificate(folder_->path(), "misnamed", "DNS:elsewhere.invalid");
  }
  static void TearDownTestSuite() { folder_.reset(); }

  static std::filesystem::path pem(const std::string& name) { return folder_->path() / (name + ".pem"); }
  static std::filesystem::path key(const std::string& name) { return folder_->path() / (name + ".key"); }

  // "trusted" is the default both here and in check, so most tests trust exactly the certificate
  // the server presents.
  static std::unique_ptr<LocalHttpServer> serve(const HttpsReply& reply, const std::string& certificate = "trusted") {
    return std::make_unique<LocalHttpServer>(https_answer(reply), https_transport(pem(certificate), key(certificate)));
  }

  bool check(const LocalHttpServer& server, const std::string& ca = "trusted") {
    // An empty ca gives an empty trust path instead of a .pem path; the untrusted cases use this
    // to mean the system's own certificates.
    UpdateServer update{server.base_url(), ca.empty() ? "" : pem(ca).string()};
    return check_for_update(update, ask.AsStdFunction(), open.AsStdFunction());
  }

  // Zero-call expectations on both mocks make any question or any browser opening fail the test.
  void expect_no_question() {
    EXPECT_CALL(ask, Call(_, _)).Times(0);
    EXPECT_CALL(open, Call(_)).Times(0);
  }

  MockFunction<bool(const std::string&, const std::string&)> ask;
  MockFunction<void(const std::string&)> open;

 private:
  static inline std::unique_ptr<TempDir> folder_;
};

TEST_F(UpdateCheck, FetchesTheFolderListingAndOpensTheNewerSetupOnYes) {
  auto server = serve({.body = newer_listing});
  EXPECT_CALL(ask, Call("Mise à jour disponible", StartsWith("Une version plus récente (16.2.0) ")))
      .WillOnce(Return(true));
  // The opened address is the base URL, then the fixed download folder with its space
  // percent-encoded, then the setup's file name.
  EXPECT_CALL(open, Call(server->base_url() + "/download/Files/Icom%207300/setup_zorvane_v16.2.0.exe"));
  EXPECT_TRUE(check(*server));
  // Exactly one request is made, a GET of the folder itself.
  EXPECT_THAT(server->requests(), ElementsAre(StartsWith("GET /download/Files/Icom%207300/ HTTP/1.1\r\n")));
}

TEST_F(UpdateCheck, UntrustedCertificateFailsSilently) {
  struct Case {
    const char* what;
    const char* server_certificate;
    const char* trusted;  // empty: the system's own certificates
  };
  const Case cases[] = {
      {"another self-signed certificate trusted", "trusted", "stranger"},
      {"only the system's certificates trusted", "trusted", ""},
      {"certificate named for another host", "misnamed", "misnamed"},
  };
  // In each case the check must give up during the handshake, so the server never records a
  // request.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto server = serve({.body = newer_listing}, c.server_certificate);
    expect_no_question();
    EXPECT_FALSE(check(*server, c.trusted));
    EXPECT_TRUE(server->requests().empty());
    ::testing::Mock::VerifyAndClearExpectations(&ask);
  }
}

// The listing names a newer setup: only the time-out can make the check fail.
TEST_F(UpdateCheck, ServerSlowerThanTheTimeOutFailsSilently) {
  // The stalls last ten seconds, either before the head or between head and body. The check must
  // time out sooner, but only after its one request has been read.
  const HttpsReply cases[] = {
      {.body = newer_listing, .stall_before_head = 10s},
      {.body = newer_listing, .stall_before_body = 10s},
  };
  for (const auto& reply : cases) {
    auto server = serve(reply);
    expect_no_question();
    EXPECT_FALSE(check(*server));
    EXPECT_EQ(server->requests().size(), 1u);
    ::testing::Mock::VerifyAndClearExpectations(&ask);
  }
}

TEST_F(UpdateCheck, ListingOfAtMostTenMebibytesIsExamined) {
  const std::string name = "setup_zorvane_v17.0.0.exe";
  struct Case {
    std::size_t size;
    bool with_length;
    bool examined;
  };
  // 10485760 is 10 × 1024 × 1024. The limit itself is examined and one byte more is not, both with
  // a Content-Length and when the body ends with the connection.
  const Case cases[] = {
      {10485760, true, true},
      {10485761, true, false},
      {10485760, false, true},
      {10485761, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << (c.with_length ? " announced" : " until the connection ends"));
    // The newer name ends the body: it is seen only when the whole body is read.
    auto server = serve({.body = std::string(c.size - name.size(), 'x') + name, .with_length = c.with_length});
    if (c.examined) {
      EXPECT_CALL(ask, Call(_, StartsWith("Une version plus récente (17.0.0) "))).WillOnce(Return(true));
      EXPECT_CALL(open, Call(_));
    } else {
      expect_no_question();
    }
    // Because the mocked answer is yes, check's result matches whether the listing was examined.
    EXPECT_EQ(check(*server), c.examined);
    ::testing::Mock::VerifyAndClearExpectations(&ask);
    ::testing::Mock::VerifyAndClearExpectations(&open);
  }
}

TEST_F(UpdateCheck, ErrorStatusFailsSilently) {
  auto server = serve({.status = 404, .body = newer_listing});
  expect_no_question();
  EXPECT_FALSE(check(*server));
}

TEST_F(UpdateCheck, UnreachableServerFailsSilently) {
  std::string address;
  {
    // The server is made and destroyed only to learn a port that nothing listens on afterwards.
    auto server = serve({});
    address = server->base_url();
  }  // nothing listens on its port any more
  expect_no_question();
  EXPECT_FALSE(check_for_update(UpdateServer{address, pem("trusted").string()}, ask.AsStdFunction(),
                                open.AsStdFunction()));
}

TEST_F(UpdateCheck, NoUpdateServerMeansNoQuestion) {
  expect_no_question();
  // An UpdateServer with no address fails both the check and the plain fetch without asking
  // anything.
  EXPECT_FALSE(check_for_update(UpdateServer{}, ask.AsStdFunction(), open.AsStdFunction()));
  EXPECT_FALSE(fetch_update_listing(UpdateServer{}));
}
