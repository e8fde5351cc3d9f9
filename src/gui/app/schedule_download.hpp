#pragma once
// The EiBi schedule download as the App runs it: a thread of its own that
// opens its own database connection, reports its status texts on a channel
// the App drains, and never touches the App.
#include <string>

#include "gui/app/app.hpp"
#include "platform/repaint.hpp"

// Where the download fetches the schedule from: the schedule server, unless
// a test points it at its own.
void use_eibi_server(std::string base_url);

// Starts the download thread; its repaint requests go to the handle. A
// thread that cannot start leaves the error as the status text.
void start_eibi_download(App& app, RepaintHandle repaint);

// Takes every waiting status text into eibi_download_status. Once the thread
// has ended and nothing is left, the download is over and both EiBi lists
// are refreshed, since the table may hold a new schedule.
void drain_eibi_download(App& app);

// A download runs: its status channel is still open or holds texts.
inline bool eibi_download_running(const App& app) { return app.eibi_status_receiver.has_value(); }
