#include "database/csv_backup.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>

#include "database/csv_format.hpp"
#include "database/store.hpp"
#include "database/text.hpp"
#include "platform/file_io.hpp"
#include "platform/utf8.hpp"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string system_message(int error) { return std::strerror(error); }

constexpr const char* settings_upsert_sql =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* eibi_insert_sql =
    "INSERT INTO eibi (frequency, station, time, language, target) VALUES (?1, ?2, ?3, ?4, ?5)";

// Replaces a table by the rows of an imported file in one transaction. A line
// the reader leaves out, or whose values cannot be bound (a number beyond
// SQLite's range), is skipped; any failure of the database itself rolls the
// whole import back, so the old rows stay as they were.
template <class Row, class Read, class Bind>
Result<std::size_t> replace_table(const std::string& path, const char* delete_sql, const char* insert_sql, Read read,
                                  Bind bind) {
  auto text = read_csv_file(path);
  if (!text) return fail(text.error());
  const auto lines = csv_body_lines(*text);

  auto db = open_db();
  if (!db) return fail(db.error());
  // The write lock from the start: a download holding it is waited for (the
  // busy time-out) before anything is read or deleted.
  if (auto r = exec(*db, "BEGIN IMMEDIATE"); !r) return fail(r.error());

  auto outcome = [&]() -> Result<std::size_t> {
    if (auto r = exec(*db, delete_sql); !r) return fail(r.error());
    auto insert = Statement::prepare(*db, insert_sql);
    if (!insert) return fail(insert.error());
    std::size_t inserted = 0;
    for (std::string_view line : lines) {
      std::optional<Row> row = read(line);
      if (!row) continue;
      insert->reset();
      if (!bind(*insert, *row)) continue;
      if (auto r = insert->execute(); !r) return fail(r.error());
      ++inserted;
    }
    return inserted;
  }();
  if (outcome) {
    if (auto r = exec(*db, "COMMIT"); !r) outcome = fail(r.error());
  }
  if (!outcome && !sqlite3_get_autocommit(db->get())) (void)exec(*db, "ROLLBACK");
  return outcome;
}

}  // namespace

std::string csv_error_text(std::string_view description) { return "Erreur : " + std::string(description); }

Result<std::string> read_csv_file(const std::string& path) {
  errno = 0;
  File file(open_file(path, "rb"));
  if (!file) return fail(system_message(errno));
  std::string bytes;
  char chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, got);
  if (std::ferror(file.get())) return fail(system_message(errno ? errno : EIO));
  if (!is_valid_utf8(bytes)) return fail("le fichier n'est pas du texte UTF-8 valide");
  return bytes;
}

Result<void> write_csv_file(const std::string& path, std::string_view content) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The file a link names is replaced, not the link.
  fs::path target = utf8_path(path);
  if (fs::is_symlink(target, ec)) {
    if (fs::path resolved = fs::canonical(target, ec); !ec) target = std::move(resolved);
  }
  // Renamed over, a device or a pipe would become a plain file.
  if (const auto status = fs::status(target, ec); fs::exists(status) && !fs::is_regular_file(status))
    return fs::is_directory(status) ? fail(system_message(EISDIR))
                                    : fail(path + " n'est pas un fichier ordinaire.");
  auto file = FileReplacement::create(target);
  if (!file) return fail(file.error());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
  if (auto r = file->write({bytes, content.size()}); !r) return fail(r.error());
  return file->commit();
}

Result<void> export_settings_csv(const std::string& path) {
  auto settings = load_settings_or_error();
  if (!settings) return fail(settings.error());
  std::string content(settings_csv_header);
  for (const auto& [key, value] : *settings) content += settings_csv_line(key, value);
  return write_csv_file(path, content);
}

Result<SettingsCsvImport> import_settings_csv(const std::string& path, const SettingsKeyFilter& listed) {
  auto text = read_csv_file(path);
  if (!text) return fail(text.error());
  SettingsCsvImport outcome;
  auto note_failure = [&](const std::string& error) {
    if (!outcome.first_failure) outcome.first_failure = error;
  };
  auto db = open_db();
  if (!db) return fail(db.error());
  // One transaction so that two hundred lines cost one disk sync, not two
  // hundred; a line whose write fails still leaves the others to be written.
  if (auto r = exec(*db, "BEGIN IMMEDIATE"); !r) return fail(r.error());
  auto st = Statement::prepare(*db, settings_upsert_sql);
  if (!st) {
    (void)exec(*db, "ROLLBACK");
    return fail(st.error());
  }
  std::unordered_set<std::string> written;
  for (std::string_view line : csv_body_lines(*text)) {
    auto pair = read_settings_csv_line(line);
    if (!pair) continue;
    st->reset();
    Result<void> done = st->bind_text(1, pair->first);
    if (done) done = st->bind_text(2, pair->second);
    if (done) done = st->execute();
    if (!done) {
      note_failure(done.error());
      continue;
    }
    // A file of millions of lines keeps no more keys than the caller can use.
    if (!listed || listed(pair->first)) written.insert(std::move(pair->first));
  }
  *st = Statement();
  if (auto r = exec(*db, "COMMIT"); !r) {
    if (!sqlite3_get_autocommit(db->get())) (void)exec(*db, "ROLLBACK");
    return fail(r.error());
  }
  outcome.written_keys = std::move(written);
  return outcome;
}

Result<void> export_memories_csv(const std::string& path) {
  auto memories = load_memories_or_error();
  if (!memories) return fail(memories.error());
  std::string content(memories_csv_header);
  for (const Memory& m : *memories) content += memory_csv_line(m);
  return write_csv_file(path, content);
}

Result<std::size_t> import_memories_csv(const std::string& path) {
  return replace_table<MemoryCsvRow>(path, "DELETE FROM memories", memory_insert_sql, read_memory_csv_line,
                                     [](Statement& st, const MemoryCsvRow& row) {
                                       return static_cast<bool>(bind_memory_values(st, row.values()));
                                     });
}

Result<std::size_t> export_eibi_csv(const std::string& path) {
  auto db = open_db();
  if (!db) return fail(db.error());
  auto st = Statement::prepare(*db, "SELECT frequency, station, time, language, target FROM eibi");
  if (!st) return fail(st.error());
  std::string content(eibi_csv_header);
  std::size_t rows = 0;
  for (;;) {
    auto row = st->step();
    // A read that breaks off would leave a backup that looks whole.
    if (!row) return fail(row.error());
    if (!*row) break;
    if (auto station = eibi_station_from_row(*st)) {
      content += eibi_csv_line(*station);
      ++rows;
    }
  }
  if (auto r = write_csv_file(path, content); !r) return fail(r.error());
  return rows;
}

Result<std::size_t> import_eibi_csv(const std::string& path) {
  return replace_table<EibiStation>(path, "DELETE FROM eibi", eibi_insert_sql, read_eibi_csv_line,
                                    [](Statement& st, const EibiStation& s) {
                                      return st.bind_u64(1, s.frequency) && st.bind_text(2, s.station) &&
                                             st.bind_text(3, s.time) && st.bind_text(4, s.language) &&
                                             st.bind_text(5, s.target);
                                    });
}
