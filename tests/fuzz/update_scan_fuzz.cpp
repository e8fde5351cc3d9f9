// The scan of the update server's folder listing, against a plain quadratic
// reading of the same rule: the greatest "setup_zorvane_v<a>.<b>.<c>.exe"
// strictly above the current version, each candidate running from a prefix to
// the first ".exe" after it. The offered name is rebuilt from the numbers, so
// it holds nothing of the listing but digits.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "fuzz/fuzz_check.hpp"
#include "main/update_check.hpp"

namespace {

constexpr std::string_view prefix = "setup_zorvane_v";
constexpr std::string_view suffix = ".exe";

std::optional<VersionNumbers> reference_version(std::string_view text) {
  std::uint32_t parts[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = i < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view part = text.substr(0, dot);
    text.remove_prefix(i < 2 ? dot + 1 : dot);
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > UINT32_MAX) return std::nullopt;
    }
    parts[i] = static_cast<std::uint32_t>(value);
  }
  return VersionNumbers{parts[0], parts[1], parts[2]};
}

std::optional<VersionNumbers> reference_newest(std::string_view listing, VersionNumbers current) {
  std::optional<VersionNumbers> best;
  for (std::size_t at = listing.find(prefix); at != std::string_view::npos; at = listing.find(prefix, at + 1)) {
    const std::size_t from = at + prefix.size();
    const std::size_t end = listing.find(suffix, from);
    if (end == std::string_view::npos) break;
    auto v = reference_version(listing.substr(from, end - from));
    if (v && *v > current && (!best || *v > *best)) best = v;
  }
  return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  VersionNumbers current{input.ConsumeIntegralInRange<std::uint32_t>(0, 20),
                         input.ConsumeIntegralInRange<std::uint32_t>(0, 20),
                         input.ConsumeIntegralInRange<std::uint32_t>(0, 20)};
  const std::string listing = input.ConsumeRemainingBytesAsString();

  const auto offer = find_newer_setup(listing, current);
  const auto expected = reference_newest(listing, current);
  FUZZ_CHECK(offer.has_value() == expected.has_value(), "offer differs from the reference");
  if (!offer) return 0;
  FUZZ_CHECK(offer->version == *expected, "offered version differs from the reference");
  FUZZ_CHECK(offer->version > current, "offer not newer than the running version");
  FUZZ_CHECK(offer->file_name == fmt::format("setup_zorvane_v{}.{}.{}.exe", offer->version.major,
                                             offer->version.minor, offer->version.patch),
             "file name not rebuilt from the numbers");
  // Nothing newer than the offer itself.
  FUZZ_CHECK(!find_newer_setup(listing, offer->version), "a newer setup was left out");
  return 0;
}
