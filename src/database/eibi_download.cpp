#include "database/eibi_download.hpp"

#include <array>

#include <fmt/format.h>
#include <sqlite3.h>

#include "database/text.hpp"
#include "platform/http.hpp"

std::string eibi_base_url() { return std::string("http://") + STATION_EIBI_HOST; }

bool send_status(Sender<std::string>& status, const std::function<void()>& repaint, std::string text) {
  if (!status.send(std::move(text))) return false;
  if (repaint) repaint();
  return true;
}

std::optional<EibiStation> parse_eibi_line(std::string_view line) {
  if (line.starts_with("kHz")) return std::nullopt;
  if (trim_white_space(line).empty()) return std::nullopt;

  // Fields 1, 2, 5, 6 and 7 are used; a plain split, no quoting.
  std::array<std::string_view, 7> fields;
  std::size_t count = 0;
  std::size_t start = 0;
  while (count < fields.size()) {
    std::size_t end = line.find(';', start);
    fields[count++] = trim_white_space(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (count < fields.size()) return std::nullopt;

  auto hz = khz_to_hz(fields[0]);
  if (!hz) return std::nullopt;
  return EibiStation{*hz, std::string(fields[4]), std::string(fields[1]), std::string(fields[5]),
                     std::string(fields[6])};
}

Result<std::size_t> import_eibi(std::string_view schedule) {
  auto db = open_db();
  if (!db) return fail("Erreur : memories.db verrouillé.");
  // Without a WAL journal (the pragma failed, or another program switched the
  // file back), writing changed pages out mid-transaction needs the exclusive
  // lock, and a reader would make each such spill wait a busy time-out: the
  // changes stay in memory until the commit instead.
  (void)exec(*db, "PRAGMA cache_spill = OFF");
  // The write lock first: while another connection holds it the import waits
  // one busy time-out here and ends, instead of adding its rows to the old ones
  // after one time-out per line.
  if (!exec(*db, "BEGIN IMMEDIATE")) return fail("Erreur de transaction SQLite.");
  if (!exec(*db, "DELETE FROM eibi")) {
    if (!sqlite3_get_autocommit(db->get())) (void)exec(*db, "ROLLBACK");
    return fail("Erreur de transaction SQLite.");
  }

  std::size_t inserted = 0;
  {
    // One statement for every line; a line whose insert fails is not counted.
    auto insert = Statement::prepare(
        *db, "INSERT INTO eibi (frequency, station, time, language, target) VALUES (?1, ?2, ?3, ?4, ?5)");
    while (!schedule.empty()) {
      std::size_t end = schedule.find('\n');
      std::string_view line = schedule.substr(0, end);
      schedule.remove_prefix(end == std::string_view::npos ? schedule.size() : end + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);

      auto station = parse_eibi_line(line);
      if (!station || !insert) continue;
      insert->reset();
      bool ok = insert->bind_u64(1, station->frequency) && insert->bind_text(2, station->station) &&
                insert->bind_text(3, station->time) && insert->bind_text(4, station->language) &&
                insert->bind_text(5, station->target) && insert->execute();
      if (ok) ++inserted;
    }
  }

  if (!exec(*db, "COMMIT")) {
    if (!sqlite3_get_autocommit(db->get())) (void)exec(*db, "ROLLBACK");
    return fail("Erreur lors du commit final.");
  }
  return inserted;
}

void download_eibi(Sender<std::string> status, std::function<void()> repaint, std::string base_url) {
  send_status(status, repaint, "Téléchargement de la base EiBi (A26)...");
  auto body = http_get(base_url + eibi_schedule_path);
  if (!body) {
    if (body.error().reading_body)
      send_status(status, repaint, "Erreur lors de la lecture des données réseau.");
    else
      send_status(status, repaint, "Erreur réseau : " + body.error().description);
    return;
  }
  std::string schedule = utf8_or_latin1(*body);
  body = std::string();
  send_status(status, repaint, "Importation dans SQLite (Transaction)...");
  auto imported = import_eibi(schedule);
  send_status(status, repaint,
              imported ? fmt::format("Succès ! {} stations enregistrées.", *imported) : imported.error());
}

void download_eibi(Sender<std::string> status, std::function<void()> repaint) {
  download_eibi(std::move(status), std::move(repaint), eibi_base_url());
}
