#include "main/update_check.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstdint>
#include <memory>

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

struct BodySink {
  std::string body;
  bool too_long = false;
};

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<BodySink*>(user);
  std::size_t length = size * count;
  if (length > update_listing_limit - sink.body.size()) {
    sink.too_long = true;
    return 0;  // anything but length aborts the transfer
  }
  sink.body.append(data, length);
  return length;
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
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("Client HTTP indisponible");
  std::string address = server.base_address + std::string(update_folder_path);
  BodySink sink;
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, address.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, update_timeout_ms);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!server.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, server.ca_file.c_str());
  // Refuses an announced oversize body before reading any of it; take_body
  // guards the bodies that come without a length.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(update_listing_limit));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, take_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  CURLcode code = curl_easy_perform(c);
  if (sink.too_long || code == CURLE_FILESIZE_EXCEEDED) return fail("Réponse trop longue");
  if (code != CURLE_OK) return fail(error[0] ? error : curl_easy_strerror(code));
  return std::move(sink.body);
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
