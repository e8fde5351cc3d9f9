/*
 * Wraps SQLite for memories.db. DbConnection and Statement own their handles, the row mappers turn
 * result rows into Memory and EibiStation, and the operations set up, read and write the memories,
 * eibi and settings tables. Each operation opens its own connection through open_db and drops it
 * on return, so calls share only the busy time-out and the thread's SharedLockWait, which open_db
 * reads. Failures travel as Result texts holding SQLite's message and code; load_memories and
 * load_settings drop the error and keep the rows read before it.
 */
#include "database/store.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <atomic>
#include <limits>

#include <fmt/format.h>
#include <sqlite3.h>

#include "database/text.hpp"

namespace {

constexpr std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();

std::atomic<int> busy_timeout_ms{5000};  // read by the download thread too

// Holds the innermost SharedLockWait alive on this thread, or null. open_db installs it as the
// busy handler of each new connection; each SharedLockWait saves the previous one and restores it
// when it ends.
thread_local SharedLockWait* shared_lock_wait = nullptr;

// SQLite passes the number of earlier calls for the same lock. Nonzero means try the lock again;
// zero makes the call fail as busy.
int shared_busy_handler(void* wait, int count) {
  return static_cast<SharedLockWait*>(wait)->keep_waiting(count) ? 1 : 0;
}

// With a connection, the message is that connection's latest one; without a connection, only the
// code's generic text exists. The result reads "<message> (code N)".
std::string db_error(sqlite3* db, int rc) {
  const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return fmt::format("{} (code {})", message, rc);
}

// Each statement does nothing when its object already exists, so init_db runs them at every start.
// memories lacks is_data, filter and preamp here; the migrations add them.
constexpr std::array<const char*, 4> schema_sql = {
    "CREATE TABLE IF NOT EXISTS memories (id INTEGER PRIMARY KEY AUTOINCREMENT, category TEXT NOT NULL, "
    "name TEXT NOT NULL, frequency INTEGER NOT NULL, mode TEXT NOT NULL);",
    "CREATE TABLE IF NOT EXISTS eibi (id INTEGER PRIMARY KEY AUTOINCREMENT, frequency INTEGER NOT NULL, "
    "station TEXT NOT NULL, time TEXT NOT NULL, language TEXT NOT NULL, target TEXT NOT NULL);",
    "CREATE INDEX IF NOT EXISTS idx_eibi_freq ON eibi(frequency);",
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);",
};

struct Migration {
  const char* column;
  const char* sql;
};
// Each ALTER runs only when column_exists misses the column, and rows already present take the
// column's default.
constexpr std::array<Migration, 3> migrations = {{
    {"is_data", "ALTER TABLE memories ADD COLUMN is_data INTEGER DEFAULT 0;"},
    {"filter", "ALTER TABLE memories ADD COLUMN filter INTEGER DEFAULT 1;"},
    {"preamp", "ALTER TABLE memories ADD COLUMN preamp INTEGER DEFAULT 0;"},
}};

// Written into an empty memories table, in this order.
const std::array<MemoryValues, 23> seed_memories = {{
    {"🔴 URGENCE & SÉCURITÉ HF", "Détresse Marine (Fréq d'appel mondiale)", 2182000, "USB", 0, 1, 1},
    {"🔴 URGENCE & SÉCURITÉ HF", "ASN / GMDSS d'urgence mondiale", 8414500, "USB", 0, 1, 1},
    {"🔴 URGENCE & SÉCURITÉ HF", "Secours Inter-Marine National", 4125000, "USB", 0, 1, 1},
    {"⏰ SIGNAUX HORAIRES", "WWV Colorado USA (Standard)", 10000000, "AM", 0, 1, 0},
    {"⏰ SIGNAUX HORAIRES", "WWV Colorado USA (Alternatif)", 5000000, "AM", 0, 1, 0},
    {"⏰ SIGNAUX HORAIRES", "WWV Colorado USA (DX)", 15000000, "AM", 0, 1, 0},
    {"⏰ SIGNAUX HORAIRES", "CHU Canada (Heure Française HF)", 7850000, "AM", 0, 1, 0},
    {"⏰ SIGNAUX HORAIRES", "CHU Canada (Standard)", 3330000, "AM", 0, 1, 0},
    {"⏰ SIGNAUX HORAIRES", "RWM Moscou Russie", 4996000, "AM", 0, 1, 0},
    {"⏰ SIGNAUX HORAIRES", "RWM Moscou Russie (DX)", 14996000, "AM", 0, 1, 0},
    {"✈️ AVIATION & VOLMET", "Shannon Volmet Irlande (Météo Atlantique)", 5505000, "USB", 0, 1, 0},
    {"✈️ AVIATION & VOLMET", "Shannon Volmet (DX)", 8957000, "USB", 0, 1, 0},
    {"✈️ AVIATION & VOLMET", "RAF Militaire Volmet Royaume-Uni", 5450000, "USB", 0, 1, 0},
    {"✈️ AVIATION & VOLMET", "Gander Volmet Canada", 6604000, "USB", 0, 1, 0},
    {"✈️ AVIATION & VOLMET", "Aviation Civile Vol transatlantique", 3476000, "USB", 0, 1, 0},
    {"📻 RADIODIFFUSION (SWL)", "Channel 292 Allemagne (Musique/DX)", 6070000, "AM", 0, 1, 0},
    {"📻 RADIODIFFUSION (SWL)", "Radio Caroline UK (Bateau Pirate)", 3985000, "AM", 0, 1, 0},
    {"📻 RADIODIFFUSION (SWL)", "Radio Taiwan International (FR)", 11995000, "AM", 0, 1, 0},
    {"📻 RADIODIFFUSION (SWL)", "Radio Chine Internationale (Europe)", 13645000, "AM", 0, 1, 0},
    {"📻 RADIODIFFUSION (SWL)", "RFI Afrique (Ondes courtes)", 15300000, "AM", 0, 1, 0},
    {"📻 RADIODIFFUSION (SWL)", "Radio Slovaquie Internationale", 6005000, "AM", 0, 1, 0},
    {"📻 RADIODIFFUSION (SWL)", "The Mighty KBC (Musique rétro/Ondes courtes)", 5960000, "AM", 0, 1, 0},
    {"📻 RADIODIFFUSION (SWL)", "Voice of America (Grandes ondes/SW)", 9900000, "AM", 0, 1, 0},
}};

struct ModeName {
  std::uint8_t code;
  std::string_view text;
};
constexpr std::array<ModeName, 5> mode_table = {{{0, "LSB"}, {1, "USB"}, {2, "AM"}, {3, "CW"}, {5, "FM"}}};

constexpr const char* eibi_columns = "SELECT frequency, station, time, language, target FROM eibi ";

// The bounds of a frequency window clamp at 0 and at the top of uint64 instead of wrapping: 1 000
// minus 2 000 gives 0.
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a < b ? 0 : a - b; }
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > u64_max - b ? u64_max : a + b; }

// Runs a prepared schedule query; rows that do not map are left out, a failed
// step ends the list with what was read.
std::vector<EibiStation> collect_stations(Statement& st) {
  // Both the end of the rows and a failed step stop the loop, so a caller cannot tell a short list
  // from a failure.
  std::vector<EibiStation> out;
  for (;;) {
    auto row = st.step();
    if (!row || !*row) break;
    if (auto station = eibi_station_from_row(st)) out.push_back(std::move(*station));
  }
  return out;
}

// sql must take the low bound as ?1 and the high bound as ?2. An open, prepare or bind failure
// gives the same empty list as no match.
std::vector<EibiStation> stations_in_window(const char* sql, std::uint64_t low, std::uint64_t high) {
  auto db = open_db();
  if (!db) return {};
  auto st = Statement::prepare(*db, sql);
  if (!st || !st->bind_u64(1, low) || !st->bind_u64(2, high)) return {};
  return collect_stations(*st);
}

}  // namespace

// --- Connection and statements ---------------------------------------------

DbConnection& DbConnection::operator=(DbConnection&& o) noexcept {
  // The self check keeps a move onto itself from closing the handle it keeps. sqlite3_close_v2
  // delays the real close while statements of the connection are still unfinalized.
  if (this != &o) {
    if (db_) sqlite3_close_v2(db_);
    db_ = o.db_;
    o.db_ = nullptr;
  }
  return *this;
}

DbConnection::~DbConnection() {
  if (db_) sqlite3_close_v2(db_);
}

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = o.db_;
    stmt_ = o.stmt_;
    o.stmt_ = nullptr;
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

// The length is passed, so sql need not end with a NUL. Only its first statement is compiled and
// the rest is ignored. Text holding only white space or comments compiles to no statement with
// SQLITE_OK, and is reported as an empty query.
Result<Statement> Statement::prepare(DbConnection& db, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (stmt) sqlite3_finalize(stmt);
    return fail(db_error(db.get(), rc));
  }
  if (!stmt) return fail("Requête SQL vide.");
  return Statement(db.get(), stmt);
}

Result<void> Statement::check_bind(int rc) const {
  if (rc != SQLITE_OK) return fail(db_error(db_, rc));
  return {};
}

Result<void> Statement::bind_text(int index, std::string_view text) {
  // A null pointer would bind NULL, not an empty text.
  const char* data = text.data() ? text.data() : "";
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end right after the bind.
  return check_bind(sqlite3_bind_text(stmt_, index, data, static_cast<int>(text.size()), SQLITE_TRANSIENT));
}

Result<void> Statement::bind_int(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

// SQLite integers are signed 64-bit, so 2^63 and above are refused instead of being bound as
// negative numbers.
Result<void> Statement::bind_u64(int index, std::uint64_t value) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return fail(fmt::format("Valeur {} hors de la plage des entiers SQLite.", value));
  return bind_int(index, static_cast<std::int64_t>(value));
}

// Gives true for a row, false when the statement has finished, and a failure otherwise.
Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(db_error(db_, rc));
}

// Rewinds the statement so it can be stepped again; the bound values stay until they are bound
// anew.
void Statement::reset() { sqlite3_reset(stmt_); }

// Steps only once. A statement that yields rows counts as done after the first row, which is not
// read.
Result<void> Statement::execute() {
  auto r = step();
  if (!r) return fail(r.error());
  return {};
}

// Reads only a value stored as TEXT, so a NULL or a number in a text column makes the row's
// mapping fail instead of being converted. The text is fetched before its byte count, the order
// SQLite asks for, and a null pointer gives an empty string.
std::optional<std::string> Statement::text(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_TEXT) return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  int n = sqlite3_column_bytes(stmt_, column);
  if (!p) return std::string();
  return std::string(p, static_cast<std::size_t>(n));
}

// Reads only a value stored as INTEGER; a REAL or a numeric text gives nothing.
std::optional<std::int64_t> Statement::integer(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(stmt_, column);
}

Result<void> exec(DbConnection& db, std::string_view sql) {
  auto st = Statement::prepare(db, sql);
  if (!st) return fail(st.error());
  return st->execute();
}

// --- Modes and memories -------------------------------------------------------

std::uint8_t mode_from_text(std::string_view text) {
  // Text matching no name gives 2, the AM entry, so "RTTY" reads as AM. In mode_text, code 4 or
  // any other unlisted code gives empty text.
  for (const auto& m : mode_table)
    if (m.text == text) return m.code;
  return 2;
}

std::string_view mode_text(std::uint8_t code) {
  for (const auto& m : mode_table)
    if (m.code == code) return m.text;
  return {};
}

MemoryValues MemoryValues::of(const Memory& m) {
  return {m.category, m.name, m.frequency, mode_text(m.mode), m.is_data ? 1 : 0, m.filter, m.preamp};
}

// Binds parameters 1 to 7 in this order and stops at the first failure; update_memory binds the id
// as 8 after them.
Result<void> bind_memory_values(Statement& st, const MemoryValues& v) {
  if (auto r = st.bind_text(1, v.category); !r) return r;
  if (auto r = st.bind_text(2, v.name); !r) return r;
  if (auto r = st.bind_u64(3, v.frequency); !r) return r;
  if (auto r = st.bind_text(4, v.mode); !r) return r;
  if (auto r = st.bind_int(5, v.is_data); !r) return r;
  if (auto r = st.bind_int(6, v.filter); !r) return r;
  return st.bind_int(7, v.preamp);
}

Result<void> insert_memory(DbConnection& db, const MemoryValues& v) {
  auto st = Statement::prepare(db, memory_insert_sql);
  if (!st) return fail(st.error());
  if (auto r = bind_memory_values(*st, v); !r) return r;
  return st->execute();
}

Result<void> update_memory(DbConnection& db, const MemoryValues& v, std::int32_t id) {
  auto st = Statement::prepare(db, memory_update_sql);
  if (!st) return fail(st.error());
  if (auto r = bind_memory_values(*st, v); !r) return r;
  if (auto r = st->bind_int(8, id); !r) return r;
  return st->execute();
}

Result<void> delete_memory(DbConnection& db, std::int32_t id) {
  auto st = Statement::prepare(db, memory_delete_sql);
  if (!st) return fail(st.error());
  if (auto r = st->bind_int(1, id); !r) return r;
  return st->execute();
}

// Expects the columns in the order read_memory_rows selects them. The mode, id, category, name and
// frequency must be readable, or the row is refused. The last three columns never refuse a row:
// is_data is true only for the integer 1, and a filter or preamp that is not an integer or is
// outside 0..255 becomes 1 or 0.
Result<Memory> memory_from_row(const Statement& row) {
  auto bad = [](const char* column) { return fail(fmt::format("Colonne « {} » illisible.", column)); };
  Memory m;
  auto mode = row.text(4);
  if (!mode) return bad("mode");
  m.mode = mode_from_text(*mode);

  auto is_data = row.integer(5);
  m.is_data = is_data && *is_data == 1;
  auto filter = row.integer(6);
  m.filter = filter && *filter >= 0 && *filter <= 255 ? static_cast<std::uint8_t>(*filter) : 1;
  auto preamp = row.integer(7);
  m.preamp = preamp && *preamp >= 0 && *preamp <= 255 ? static_cast<std::uint8_t>(*preamp) : 0;

  auto id = row.integer(0);
  if (!id || *id < std::numeric_limits<std::int32_t>::min() || *id > std::numeric_limits<std::int32_t>::max())
    return bad("id");
  m.id = static_cast<std::int32_t>(*id);
  auto category = row.text(1);
  if (!category) return bad("category");
  m.category = std::move(*category);
  auto name = row.text(2);
  if (!name) return bad("name");
  m.name = std::move(*name);
  auto frequency = row.integer(3);
  if (!frequency || *frequency < 0) return bad("frequency");
  m.frequency = static_cast<std::uint64_t>(*frequency);
  return m;
}

// Expects the columns in the order of eibi_columns. A negative frequency, or any field not stored
// as text, refuses the whole row.
Result<EibiStation> eibi_station_from_row(const Statement& row) {
  auto bad = [](const char* column) { return fail(fmt::format("Colonne « {} » illisible.", column)); };
  EibiStation s;
  auto frequency = row.integer(0);
  if (!frequency || *frequency < 0) return bad("frequency");
  s.frequency = static_cast<std::uint64_t>(*frequency);
  std::string* fields[] = {&s.station, &s.time, &s.language, &s.target};
  const char* names[] = {"station", "time", "language", "target"};
  for (int i = 0; i < 4; ++i) {
    auto t = row.text(i + 1);
    if (!t) return bad(names[i]);
    *fields[i] = std::move(*t);
  }
  return s;
}

// --- Operations ------------------------------------------------------------------

void set_busy_timeout(std::chrono::milliseconds timeout) {
  // Only connections opened afterwards take the new value, and the count is narrowed to int.
  busy_timeout_ms.store(static_cast<int>(timeout.count()));
}

std::chrono::milliseconds busy_timeout() { return std::chrono::milliseconds(busy_timeout_ms.load()); }

// Instances nest on a thread as a stack: each must end on the thread that made it, in reverse
// order of creation, or the thread's pointer is restored to the wrong one. A connection opened
// while an instance lives keeps a pointer to it, so the connection must be closed first.
SharedLockWait::SharedLockWait(Clock& clock, std::chrono::milliseconds limit)
    : clock_(clock), limit_(limit), outer_(shared_lock_wait) {
  shared_lock_wait = this;
}

SharedLockWait::~SharedLockWait() { shared_lock_wait = outer_; }

// The limit counts from the first wait and is never reset, so every lock wait of every connection
// under this object shares it. Sleeps follow the try count, 100 ms from the twelfth try on, cut to
// the time left. With a 30 ms limit, the sleeps are 1, 2, 5 and 10 ms, then 12 instead of 15; the
// sixth call finds no time left, sets ran_out_ and gives up.
bool SharedLockWait::keep_waiting(int count) {
  // SQLite's own steps between two tries of a lock.
  static constexpr int steps_ms[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  const Instant now = clock_.now();
  if (!first_wait_) first_wait_ = now;
  const ClockDuration left = *first_wait_ + limit_ - now;
  if (left <= ClockDuration::zero()) {
    ran_out_ = true;
    return false;
  }
  const int step = steps_ms[std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), std::size(steps_ms) - 1)];
  clock_.sleep_for(std::min<ClockDuration>(left, std::chrono::milliseconds(step)));
  return true;
}

Result<DbConnection> open_db() {
  sqlite3* raw = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(database_file_name, &raw, flags, nullptr);
  DbConnection db(raw);
  if (rc != SQLITE_OK) return fail(db_error(raw, rc));
  sqlite3_extended_result_codes(raw, 1);
  if (shared_lock_wait)
    sqlite3_busy_handler(raw, shared_busy_handler, shared_lock_wait);
  else
    sqlite3_busy_timeout(raw, busy_timeout_ms.load());
  (void)exec(db, "PRAGMA journal_mode = WAL;");
  return db;
}

// Column 1 of table_info is the column name. Any failure reads as a missing column, so init_db
// then tries the ALTER and ignores its failure.
bool column_exists(DbConnection& db, std::string_view column) {
  auto st = Statement::prepare(db, "PRAGMA table_info(memories)");
  if (!st) return false;
  for (;;) {
    auto row = st->step();
    if (!row || !*row) return false;
    auto name = st->text(1);
    if (name && *name == column) return true;
  }
}

// A failed open or count gives an empty list. The seed is written only when the count is 0, which
// a failed step or a non-integer count also gives. Each seed insert commits on its own, and a
// failed one is skipped; the list comes from a fresh load.
std::vector<Memory> init_db() {
  auto db = open_db();
  if (!db) return {};
  for (const char* sql : schema_sql) (void)exec(*db, sql);
  for (const auto& m : migrations)
    if (!column_exists(*db, m.column)) (void)exec(*db, m.sql);

  auto count_st = Statement::prepare(*db, "SELECT COUNT(*) FROM memories");
  if (!count_st) return {};
  std::int64_t count = 0;
  if (auto row = count_st->step(); row && *row) count = count_st->integer(0).value_or(0);
  // The count statement, stepped once, is still active and keeps the read transaction open;
  // finalizing it lets each seed insert commit at once.
  count_st = Statement();

  if (count == 0)
    for (const auto& seed : seed_memories) (void)insert_memory(*db, seed);
  return load_memories();
}

namespace {

// Fills list with the rows read (rows that do not map are left out); on a
// failure the list holds those read before it.
Result<void> read_memory_rows(std::vector<Memory>& list) {
  // Rows come ordered by category, then frequency; rows the mapper refuses are skipped without
  // stopping the read.
  auto db = open_db();
  if (!db) return fail(db.error());
  auto st = Statement::prepare(*db,
                               "SELECT id, category, name, frequency, mode, is_data, filter, preamp FROM memories "
                               "ORDER BY category ASC, frequency ASC");
  if (!st) return fail(st.error());
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) return {};
    if (auto m = memory_from_row(*st)) list.push_back(std::move(*m));
  }
}

}  // namespace

std::vector<Memory> load_memories() {
  std::vector<Memory> list;
  (void)read_memory_rows(list);
  return list;
}

Result<std::vector<Memory>> load_memories_or_error() {
  std::vector<Memory> list;
  if (auto r = read_memory_rows(list); !r) return fail(r.error());
  return list;
}

// Covers an inclusive window of 2 000 either side, so 7 000 000 covers 6 998 000 to 7 002 000. The
// query text is built on the first call only.
std::vector<EibiStation> eibi_near(std::uint64_t frequency) {
  static const std::string sql =
      std::string(eibi_columns) + "WHERE frequency >= ?1 AND frequency <= ?2 ORDER BY frequency ASC";
  return stations_in_window(sql.c_str(), saturating_sub(frequency, 2000), saturating_add(frequency, 2000));
}

// Blank text searches 100 000 either side of current_frequency, so 7 100 000 covers 7 000 000 to 7
// 200 000. Text that khz_to_hz accepts searches 10 000 around its value, and any other text
// matches inside station names. Each case gives at most 50 rows by frequency, and any failure
// gives an empty list.
std::vector<EibiStation> search_eibi(std::string_view text, std::uint64_t current_frequency) {
  static const std::string window_sql =
      std::string(eibi_columns) + "WHERE frequency >= ?1 AND frequency <= ?2 ORDER BY frequency ASC LIMIT 50";
  static const std::string name_sql =
      std::string(eibi_columns) + "WHERE station LIKE ?1 ORDER BY frequency ASC LIMIT 50";

  if (trim_white_space(text).empty())
    return stations_in_window(window_sql.c_str(), saturating_sub(current_frequency, 100000),
                              saturating_add(current_frequency, 100000));
  if (auto hz = khz_to_hz(text))
    return stations_in_window(window_sql.c_str(), saturating_sub(*hz, 10000), saturating_add(*hz, 10000));

  // The operator's text is a bound parameter; its % and _ act as LIKE wildcards.
  auto db = open_db();
  if (!db) return {};
  auto st = Statement::prepare(*db, name_sql);
  if (!st) return {};
  std::string pattern;
  pattern.reserve(text.size() + 2);
  pattern.append("%").append(text).append("%");
  if (!st->bind_text(1, pattern)) return {};
  return collect_stations(*st);
}

namespace {

// Fills map with the rows read; on a failure the map holds those read before it.
Result<void> read_settings_rows(SettingsMap& map) {
  auto db = open_db();
  if (!db) return fail(db.error());
  auto st = Statement::prepare(*db, "SELECT key, value FROM settings");
  if (!st) return fail(st.error());
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) return {};
    auto key = st->text(0);
    auto value = st->text(1);
    if (key && value) map.insert_or_assign(std::move(*key), std::move(*value));
  }
}

}  // namespace

SettingsMap load_settings() {
  SettingsMap map;
  (void)read_settings_rows(map);
  return map;
}

Result<SettingsMap> load_settings_or_error() {
  SettingsMap map;
  if (auto r = read_settings_rows(map); !r) return fail(r.error());
  return map;
}

// All pairs go in one transaction: the first pair that fails to bind or write stops the loop, and
// every pair is rolled back. DEFERRED takes the write lock only at the first insert. SQLite may
// already have ended the transaction after a failure, hence the autocommit check before ROLLBACK.
// An empty list commits nothing.
Result<void> upsert_settings(const SettingsPairs& pairs) {
  auto db = open_db();
  if (!db) return fail(db.error());
  if (auto r = exec(*db, "BEGIN DEFERRED"); !r) return r;

  Result<void> outcome = [&]() -> Result<void> {
    auto st = Statement::prepare(
        *db, "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!st) return fail(st.error());
    for (const auto& [key, value] : pairs) {
      if (auto r = st->bind_text(1, key); !r) return r;
      if (auto r = st->bind_text(2, value); !r) return r;
      if (auto r = st->execute(); !r) return r;
      // A statement that has been stepped must be reset before it takes the bindings of the next
      // pair.
      st->reset();
    }
    return {};
  }();
  if (outcome) outcome = exec(*db, "COMMIT");
  if (!outcome && !sqlite3_get_autocommit(db->get())) (void)exec(*db, "ROLLBACK");
  return outcome;
}
