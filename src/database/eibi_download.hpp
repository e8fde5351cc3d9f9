#pragma once
// Download of the EiBi short-wave schedule into the eibi table, on a thread of
// its own that reports French status texts over a channel.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "database/store.hpp"
#include "platform/channel.hpp"
#include "platform/result.hpp"

inline constexpr const char* eibi_schedule_path = "/dx/sked-a26.csv";

// "http://" followed by the schedule server host chosen at build time.
std::string eibi_base_url();

// Sends a status text, then asks for a repaint; when the receiver is gone the
// text is dropped and no repaint is asked. True when the text was sent.
bool send_status(Sender<std::string>& status, const std::function<void()>& repaint, std::string text);

// One line of the schedule without its line end; empty when the line is skipped
// (header, blank, under 7 fields, frequency not a number).
std::optional<EibiStation> parse_eibi_line(std::string_view line);

// Replaces the eibi table by the rows of a decoded schedule in one transaction.
// Gives the number of rows inserted, or the status text of the failure.
Result<std::size_t> import_eibi(std::string_view schedule);

// The thread body: GET base_url + eibi_schedule_path, decode, import, with a
// status text at each stage. repaint may be called from this thread.
void download_eibi(Sender<std::string> status, std::function<void()> repaint, std::string base_url);
void download_eibi(Sender<std::string> status, std::function<void()> repaint);
