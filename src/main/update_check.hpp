#pragma once
// The start-up question to the update server: is a newer setup program in
// its download folder? If so, and the operator agrees, the browser gets its
// address and the program ends without opening a window.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gui/app/version.hpp"
#include "platform/result.hpp"

inline constexpr std::string_view update_folder_path = "/download/Files/Icom%207300/";
inline constexpr std::size_t update_listing_limit = 10 * 1024 * 1024;
inline constexpr long update_timeout_ms = 3000;

struct UpdateOffer {
  VersionNumbers version;
  std::string file_name;  // written from the parsed numbers, not copied from the listing
};

// The greatest "setup_zorvane_v<major>.<minor>.<patch>.exe" named in the listing,
// when it is strictly greater than current. Runs in time linear in the listing.
std::optional<UpdateOffer> find_newer_setup(std::string_view listing, VersionNumbers current);

struct UpdateServer {
  std::string base_address;  // "https://host[:port]"; empty: there is no update server
  std::string ca_file;       // PEM certificates to trust; empty: the system's own
};

// One HTTPS GET of the download folder: peer and host name verified, 3 s for
// the whole request, a body of at most update_listing_limit bytes.
Result<std::string> fetch_update_listing(const UpdateServer& server);

using AskYesNo = std::function<bool(const std::string& caption, const std::string& text)>;
using OpenAddress = std::function<void(const std::string& address)>;

// Asks about the newest setup of the listing and, on yes, opens its address in
// the folder. True when the program must end now.
bool offer_update(std::string_view listing, const std::string& folder_address, const AskYesNo& ask,
                  const OpenAddress& open);

// The whole check; every failure is silent and gives false.
bool check_for_update(const UpdateServer& server, const AskYesNo& ask, const OpenAddress& open);

// The check against the build's update host, with the native question box and
// the system browser. Without an update host it makes no request.
bool check_for_update();
