/*
 * Tests the update logic that needs no network: the reported application version,
 * find_newer_setup's scan of listing text for setup names carrying a version, and offer_update's
 * question and browser opening. The scan cases fix the accepted syntax: exactly three
 * dot-separated decimal parts, each within 32 bits, with at most one leading plus sign, leading
 * zeros allowed, and a lower-case .exe right after. The greatest version strictly above the
 * reference wins, compared numerically part by part. The offered name is rebuilt from the parsed
 * numbers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "main/update_check.hpp"
#include "gui/app/version.hpp"

using ::testing::_;
using ::testing::MockFunction;
using ::testing::Return;

TEST(AppVersion, IsSixteenOneZero) {
  EXPECT_EQ(app_version(), "16.1.0");
  // Both calls returning the same address shows that app_version hands back a reference to one
  // stored string, not a new one each time.
  EXPECT_EQ(&app_version(), &app_version());
}

struct ScanCase {
  const char* what;
  std::string listing;
  std::optional<VersionNumbers> version;  // none: nothing offered
  std::string file_name;
};

// In the directory listing, 16.4.2 beats 16.3.9 even though it comes first. 15.0.0 and 16.1.0 are
// not newer, and notes_v17.0.0.exe lacks the setup prefix, so it is ignored.
TEST(FindNewerSetup, TakesTheGreatestStrictlyNewerThreePartVersion) {
  const std::string html =
      "<html><head><title>Index of /download/Files/Icom 7300</title></head><body>\n"
      "<a href=\"../\">Parent</a>\n"
      "<a href=\"setup_zorvane_v15.0.0.exe\">setup_zorvane_v15.0.0.exe</a> 12M\n"
      "<a href=\"setup_zorvane_v16.1.0.exe\">setup_zorvane_v16.1.0.exe</a> 14M\n"
      "<a href=\"setup_zorvane_v16.4.2.exe\">setup_zorvane_v16.4.2.exe</a> 15M\n"
      "<a href=\"setup_zorvane_v16.3.9.exe\">setup_zorvane_v16.3.9.exe</a> 15M\n"
      "<a href=\"notes_v17.0.0.exe\">notes_v17.0.0.exe</a>\n"
      "</body></html>\n";
  // Worked cases: 16.10.0 beats 16.9.0 because 10 > 9 as numbers. 4294967296 is 2^32 and is
  // rejected, while 4294967295 is kept. "v016.02.00" parses to 16, 2, 0 and is offered as
  // setup_zorvane_v16.2.0.exe. A candidate without .exe is dropped, but a later valid one in the
  // same text still counts, and ".exe.sha256" still matches because text after the suffix is
  // ignored.
  const ScanCase cases[] = {
      {"empty listing", "", std::nullopt, ""},
      {"equal version", "setup_zorvane_v16.1.0.exe", std::nullopt, ""},
      {"older versions", "setup_zorvane_v16.0.9.exe setup_zorvane_v15.99.99.exe", std::nullopt, ""},
      {"newer patch", "setup_zorvane_v16.1.1.exe", VersionNumbers{16, 1, 1}, "setup_zorvane_v16.1.1.exe"},
      {"greatest, ascending", "setup_zorvane_v16.1.1.exe setup_zorvane_v16.2.0.exe", VersionNumbers{16, 2, 0},
       "setup_zorvane_v16.2.0.exe"},
      {"greatest, descending", "setup_zorvane_v16.2.0.exe setup_zorvane_v16.1.1.exe", VersionNumbers{16, 2, 0},
       "setup_zorvane_v16.2.0.exe"},
      {"numbers, not text", "setup_zorvane_v16.9.0.exe setup_zorvane_v16.10.0.exe", VersionNumbers{16, 10, 0},
       "setup_zorvane_v16.10.0.exe"},
      {"numbers, not text, reversed", "setup_zorvane_v16.10.0.exe setup_zorvane_v16.9.0.exe",
       VersionNumbers{16, 10, 0}, "setup_zorvane_v16.10.0.exe"},
      {"major first", "setup_zorvane_v17.0.0.exe setup_zorvane_v16.99.99.exe", VersionNumbers{17, 0, 0},
       "setup_zorvane_v17.0.0.exe"},
      {"two parts", "setup_zorvane_v17.0.exe", std::nullopt, ""},
      {"four parts", "setup_zorvane_v17.0.0.1.exe", std::nullopt, ""},
      {"leading zeros, name rewritten", "setup_zorvane_v016.02.00.exe", VersionNumbers{16, 2, 0},
       "setup_zorvane_v16.2.0.exe"},
      {"plus sign", "setup_zorvane_v+17.0.0.exe", VersionNumbers{17, 0, 0}, "setup_zorvane_v17.0.0.exe"},
      {"plus sign on every part", "setup_zorvane_v+17.+0.+1.exe", VersionNumbers{17, 0, 1},
       "setup_zorvane_v17.0.1.exe"},
      {"minus sign", "setup_zorvane_v-17.0.0.exe", std::nullopt, ""},
      {"two plus signs", "setup_zorvane_v++17.0.0.exe", std::nullopt, ""},
      {"sign alone", "setup_zorvane_v+.0.0.exe", std::nullopt, ""},
      {"sign after digits", "setup_zorvane_v17+.0.0.exe", std::nullopt, ""},
      {"letter", "setup_zorvane_v17.0.x.exe", std::nullopt, ""},
      {"empty part", "setup_zorvane_v17..0.exe", std::nullopt, ""},
      {"empty last part", "setup_zorvane_v17.0..exe", std::nullopt, ""},
      {"spaces", "setup_zorvane_v 17.0.0.exe setup_zorvane_v17.0.0 .exe", std::nullopt, ""},
      {"beyond 32 bits", "setup_zorvane_v4294967296.0.0.exe", std::nullopt, ""},
      {"32-bit maximum", "setup_zorvane_v16.4294967295.0.exe", VersionNumbers{16, 4294967295u, 0},
       "setup_zorvane_v16.4294967295.0.exe"},
      {"upper-case suffix", "setup_zorvane_v17.0.0.EXE", std::nullopt, ""},
      {"no suffix at all", "setup_zorvane_v17.0.0", std::nullopt, ""},
      {"no suffix after a later prefix", "setup_zorvane_v16.5.0.exe setup_zorvane_v18.0.0", VersionNumbers{16, 5, 0},
       "setup_zorvane_v16.5.0.exe"},
      {"prefix inside a candidate", "setup_zorvane_vsetup_zorvane_v17.0.0.exe", VersionNumbers{17, 0, 0},
       "setup_zorvane_v17.0.0.exe"},
      {"repeated prefixes", "setup_zorvane_vsetup_zorvane_vsetup_zorvane_v17.2.0.exe", VersionNumbers{17, 2, 0},
       "setup_zorvane_v17.2.0.exe"},
      {"candidate running over another name", "setup_zorvane_v18.0.0 and setup_zorvane_v17.0.0.exe",
       VersionNumbers{17, 0, 0}, "setup_zorvane_v17.0.0.exe"},
      {"suffix followed by more", "setup_zorvane_v16.3.0.exe.sha256", VersionNumbers{16, 3, 0},
       "setup_zorvane_v16.3.0.exe"},
      {"invalid UTF-8 around", "\xff\xfe<a>setup_zorvane_v17.0.0.exe\xc3", VersionNumbers{17, 0, 0},
       "setup_zorvane_v17.0.0.exe"},
      {"non-ASCII inside", "setup_zorvane_v17.0\xc3\xa9.0.exe", std::nullopt, ""},
      {"directory listing", html, VersionNumbers{16, 4, 2}, "setup_zorvane_v16.4.2.exe"},
  };
  // The ASSERT on presence stops a mismatched case before c.version is dereferenced.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto offer = find_newer_setup(c.listing, app_version_numbers);
    ASSERT_EQ(offer.has_value(), c.version.has_value());
    if (!offer) continue;
    EXPECT_EQ(offer->version, *c.version);
    EXPECT_EQ(offer->file_name, c.file_name);
  }
}

TEST(FindNewerSetup, ComparesAgainstTheGivenVersion) {
  const std::string listing = "setup_zorvane_v16.1.0.exe setup_zorvane_v16.0.5.exe";
  // With 16.0.4 as the reference both names are newer and 16.1.0 is the greater; with 16.1.0
  // neither is strictly newer.
  auto offer = find_newer_setup(listing, VersionNumbers{16, 0, 4});
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->file_name, "setup_zorvane_v16.1.0.exe");
  EXPECT_FALSE(find_newer_setup(listing, VersionNumbers{16, 1, 0}));
}

class OfferUpdate : public ::testing::Test {
 protected:
  const std::string folder = "https://updates.test/download/Files/Icom%207300/";
  MockFunction<bool(const std::string&, const std::string&)> ask;
  MockFunction<void(const std::string&)> open;
  // The folder URL already ends in a slash, so the opened address is that URL followed by the
  // rewritten file name.
  bool offer(std::string_view listing) { return offer_update(listing, folder, ask.AsStdFunction(), open.AsStdFunction()); }
};

TEST_F(OfferUpdate, AsksWithTheParsedVersionAndOpensTheRewrittenNameOnYes) {
  EXPECT_CALL(ask, Call("Mise à jour disponible",
                        "Une version plus récente (16.2.0) de l'application est disponible sur le serveur.\n\n"
                        "Voulez-vous ouvrir votre navigateur pour la télécharger ?"))
      .WillOnce(Return(true));
  EXPECT_CALL(open, Call(folder + "setup_zorvane_v16.2.0.exe"));
  // The zero-padded name is offered and opened as 16.2.0, not as it is written in the listing.
  EXPECT_TRUE(offer("setup_zorvane_v016.02.00.exe"));
}

TEST_F(OfferUpdate, NoLeavesTheBrowserAloneAndTheProgramGoesOn) {
  EXPECT_CALL(ask, Call(_, _)).WillOnce(Return(false));
  EXPECT_CALL(open, Call(_)).Times(0);
  // Answering no makes offer return false and opens nothing.
  EXPECT_FALSE(offer("setup_zorvane_v17.0.0.exe"));
}

TEST_F(OfferUpdate, NothingNewerAsksNothing) {
  EXPECT_CALL(ask, Call(_, _)).Times(0);
  EXPECT_CALL(open, Call(_)).Times(0);
  // 16.1.0 equals the running version and 17.0 has only two parts, so neither qualifies.
  EXPECT_FALSE(offer("setup_zorvane_v16.1.0.exe setup_zorvane_v17.0.exe"));
}
