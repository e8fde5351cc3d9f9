#include "main/update_check.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <memory>

#include "platform/http.hpp"
#include "platform/toolkit/browser.hpp"
#include "platform/toolkit/message_box.hpp"

namespace {

constexpr std::string_view setup_prefix = "setup_zorvane_v";
constexpr std::string_view setup_suffix = ".exe";

// Exactly three "."-separated parts, each an optional "+" then at least one
// digit, at most 4294967295. Stops at the first character that cannot belong,
// so that a long candidate full of other text costs little.
std::optional<VersionNumbers> parse_version(std::string_view text) {
  std::uint32_t parts[3] = {};
  int part = 0;
  std::uint64_t value = 0;
  bool digits = false;
  bool sign_allowed = true;
  for (char c : text) {
    if (c == '+' && sign_allowed) {
      sign_allowed = false;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > UINT32_MAX) return std::nullopt;
      digits = true;
      sign_allowed = false;
    } else if (c == '.' && digits && part < 2) {
      parts[part++] = static_cast<std::uint32_t>(value);
      value = 0;
      digits = false;
      sign_allowed = true;
    } else {
      return std::nullopt;
    }
  }
  if (part != 2 || !digits) return std::nullopt;
  parts[2] = static_cast<std::uint32_t>(value);
  return VersionNumbers{parts[0], parts[1], parts[2]};
}

std::string update_question(VersionNumbers version) {
  return fmt::format(
      "Une version plus récente ({}) de l'application est disponible sur le serveur.\n\n"
      "Voulez-vous ouvrir votre navigateur pour la télécharger ?",
      version_text(version));
}

}  // namespace

std::optional<UpdateOffer> find_newer_setup(std::string_view listing, VersionNumbers current) {
  VersionNumbers best = current;
  std::optional<UpdateOffer> offer;
  std::size_t position = 0;
  // The first suffix at or after a position stays the first one for every
  // later position up to it, so it is searched for again only once passed.
  std::size_t suffix = 0;
  bool suffix_known = false;
  for (;;) {
    std::size_t found = listing.find(setup_prefix, position);
    if (found == std::string_view::npos) break;
    position = found + setup_prefix.size();
    if (!suffix_known || suffix < position) {
      suffix = listing.find(setup_suffix, position);
      suffix_known = true;
    }
    // With no suffix left, no later prefix can be followed by one either.
    if (suffix == std::string_view::npos) break;
    auto version = parse_version(listing.substr(position, suffix - position));
    if (version && *version > best) {
      best = *version;
      offer = UpdateOffer{best, fmt::format("{}{}{}", setup_prefix, version_text(best), setup_suffix)};
    }
  }
  return offer;
}

Result<std::string> fetch_update_listing(const UpdateServer& server) {
  if (server.base_address.empty()) return fail("Aucun serveur de mise à jour");
  HttpOptions options;
  options.timeout = std::chrono::milliseconds(update_timeout_ms);
  options.max_body_bytes = update_listing_limit;
  options.https_only = true;
  options.ca_file = server.ca_file;
  auto body = http_get(server.base_address + std::string(update_folder_path), options);
  if (!body) return fail(body.error().description);
  return std::move(*body);
}

bool offer_update(std::string_view listing, const std::string& folder_address, const AskYesNo& ask,
                  const OpenAddress& open) {
  // Invalid UTF-8 in the listing needs no repair: names and versions are
  // ASCII, and ASCII bytes never belong to a multi-byte sequence.
  auto offer = find_newer_setup(listing, app_version_numbers);
  if (!offer) return false;
  if (!ask("Mise à jour disponible", update_question(offer->version))) return false;
  open(folder_address + offer->file_name);
  return true;
}

bool check_for_update(const UpdateServer& server, const AskYesNo& ask, const OpenAddress& open) {
  if (server.base_address.empty()) return false;
  auto listing = fetch_update_listing(server);
  if (!listing) return false;
  return offer_update(*listing, server.base_address + std::string(update_folder_path), ask, open);
}

bool check_for_update() {
  constexpr std::string_view host = STATION_UPDATE_HOST;
  if (host.empty()) return false;
  // The browser's outcome does not matter: the program ends after yes anyway.
  return check_for_update(UpdateServer{fmt::format("https://{}", host), {}}, ask_yes_no,
                          [](const std::string& address) { (void)open_in_browser(address); });
}
