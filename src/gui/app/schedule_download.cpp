/*
 * Runs the EiBi download on a detached thread and handles its status texts on the GUI thread.
 * start_eibi_download stores the receiving end in the App before the thread starts; its presence
 * is what eibi_download_running reports. drain_eibi_download is then called repeatedly. It drops
 * the receiver and refreshes the EiBi lists once the channel reports Closed.
 */
#include "gui/app/schedule_download.hpp"

#include <functional>
#include <system_error>
#include <thread>
#include <utility>

#include "database/eibi_download.hpp"
#include "gui/app/tuning.hpp"

namespace {

// A function-local static is initialised from eibi_base_url on first use, and use_eibi_server
// later overwrites it.
std::string& eibi_server() {
  static std::string url = eibi_base_url();
  return url;
}

}  // namespace

void use_eibi_server(std::string base_url) { eibi_server() = std::move(base_url); }

void start_eibi_download(App& app, RepaintHandle repaint) {
  auto [sender, receiver] = make_channel<std::string>();
  app.eibi_status_receiver = std::move(receiver);
  try {
    std::thread(
        [](Sender<std::string> status, std::function<void()> repaint, std::string url) {
          download_eibi(std::move(status), std::move(repaint), std::move(url));
        },
        std::move(sender), repaint_callable(repaint), eibi_server())
        .detach();  // never waited for: a download cut off by the exit does not commit
  } catch (const std::system_error&) {
    app.eibi_status_receiver.reset();
    app.eibi_download_status = "Erreur : le téléchargement n'a pas pu démarrer.";
  }
}

void drain_eibi_download(App& app) {
  if (!app.eibi_status_receiver) return;
  // Every waiting text is taken and only the last one stays visible. An empty but open channel
  // returns at once. Closed means the thread has ended and nothing is left, so the lists are
  // refreshed for the active VFO's frequency.
  for (;;) {
    auto text = app.eibi_status_receiver->try_recv();
    if (text) {
      app.eibi_download_status = std::move(*text);
      continue;
    }
    if (text.error() == RecvError::Closed) {
      app.eibi_status_receiver.reset();
      refresh_eibi(app, app.vfo().frequency);
    }
    return;
  }
}
