#include "gui/view/web_search.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_ui.hpp"

namespace {

TEST(UrlEncodeQuery, KeepsUnreservedBytesAndEncodesEveryOther) {
  struct Case {
    std::string text;
    std::string encoded;
  };
  const Case cases[] = {
      {"Radio Été 9420 kHz", "Radio+%C3%89t%C3%A9+9420+kHz"},
      {"AZaz09-._~", "AZaz09-._~"},
      {" ", "+"},
      {"", ""},
      // Every reserved character of an address, and the escape itself.
      {":/?#[]@!$&'()*+,;=%", "%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%25"},
      {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
      {"a+b c", "a%2Bb+c"},  // a plus sign typed in the name is not a space
      {"\t\r\n", "%09%0D%0A"},
      {"Радио Свобода", "%D0%A0%D0%B0%D0%B4%D0%B8%D0%BE+%D0%A1%D0%B2%D0%BE%D0%B1%D0%BE%D0%B4%D0%B0"},
      {"中国国际广播电台", "%E4%B8%AD%E5%9B%BD%E5%9B%BD%E9%99%85%E5%B9%BF%E6%92%AD%E7%94%B5%E5%8F%B0"},
      {"📻", "%F0%9F%93%BB"},
      {std::string("a\0b", 3), "a%00b"},
      {"\xFF\x80", "%FF%80"},  // bytes that are not UTF-8 still come out as escapes
  };
  for (const Case& c : cases) EXPECT_EQ(url_encode_query(c.text), c.encoded) << c.text;
}

TEST(StationSearch, AddressIsTheFixedEngineWithTheEncodedQuery) {
  struct Case {
    std::string name;
    std::uint64_t hz;
    std::string query;
  };
  const Case cases[] = {
      {"Radio Été", 9'420'500, "Radio+%C3%89t%C3%A9+9420+kHz"},  // the 500 Hz are dropped
      {"", 6'070'000, "+6070+kHz"},
      {"R&B ?x=1 #top", 999, "R%26B+%3Fx%3D1+%23top+0+kHz"},
      // A name that looks like an address cannot move the search anywhere.
      {"https://evil.example/?q=", 15'000'000, "https%3A%2F%2Fevil.example%2F%3Fq%3D+15000+kHz"},
      {"@evil.example", 1'000, "%40evil.example+1+kHz"},
  };
  for (const Case& c : cases) {
    const std::string address = station_search_address(c.name, c.hz);
    EXPECT_EQ(address, "https://www.google.com/search?q=" + c.query) << c.name;
    // Whatever the name, the address holds one "?" and no "#", "&" or "@".
    EXPECT_EQ(address.find_first_of("#&@"), std::string::npos) << c.name;
    EXPECT_EQ(address.find('?'), address.rfind('?')) << c.name;
  }
}

TEST(StationSearch, OpensTheAddressThroughTheToolkit) {
  FakeUi ui;
  open_station_search(ui, "RFI Afrique", 15'300'000);
  ASSERT_EQ(ui.record().urls.size(), 1u);
  EXPECT_EQ(ui.record().urls[0], "https://www.google.com/search?q=RFI+Afrique+15300+kHz");
}

}  // namespace
