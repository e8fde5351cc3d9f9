#pragma once
// The station database "memories.db" in the working directory: memories, the
// EiBi schedule and the settings. Every operation opens its own connection.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/result.hpp"

struct sqlite3;
struct sqlite3_stmt;

struct Memory {
  std::int32_t id = 0;
  std::string category;
  std::string name;
  std::uint64_t frequency = 0;
  std::uint8_t mode = 1;
  bool is_data = false;
  std::uint8_t filter = 1;
  std::uint8_t preamp = 0;

  friend bool operator==(const Memory&, const Memory&) = default;
};

struct EibiStation {
  std::uint64_t frequency = 0;
  std::string station;
  std::string time;
  std::string language;
  std::string target;

  friend bool operator==(const EibiStation&, const EibiStation&) = default;
};

using SettingsMap = std::unordered_map<std::string, std::string>;
using SettingsPairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* database_file_name = "memories.db";

// Owns one connection; closed when dropped.
class DbConnection {
 public:
  DbConnection() = default;
  explicit DbConnection(sqlite3* db) : db_(db) {}
  DbConnection(const DbConnection&) = delete;
  DbConnection& operator=(const DbConnection&) = delete;
  DbConnection(DbConnection&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
  DbConnection& operator=(DbConnection&& o) noexcept;
  ~DbConnection();
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// One prepared statement of a connection; finalized when dropped. Binding and
// reading are typed: a column reads only as the SQLite type asked for.
class Statement {
 public:
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& o) noexcept : db_(o.db_), stmt_(o.stmt_) { o.stmt_ = nullptr; }
  Statement& operator=(Statement&& o) noexcept;
  ~Statement();

  static Result<Statement> prepare(DbConnection& db, std::string_view sql);

  Result<void> bind_text(int index, std::string_view text);
  Result<void> bind_int(int index, std::int64_t value);
  // Fails above the signed 64-bit maximum, which SQLite cannot hold.
  Result<void> bind_u64(int index, std::uint64_t value);

  // True when a row is ready to read, false when the statement is done.
  Result<bool> step();
  // One step, for statements run for their effect (a row is no error).
  Result<void> execute();
  // Back to the start, bindings kept, for the next execution.
  void reset();

  std::optional<std::string> text(int column) const;
  std::optional<std::int64_t> integer(int column) const;

  sqlite3_stmt* get() const { return stmt_; }

 private:
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Result<void> check_bind(int rc) const;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs one SQL text without parameters.
Result<void> exec(DbConnection& db, std::string_view sql);

// Mode code <-> text ("LSB" 0, "USB" 1, "AM" 2, "CW" 3, "FM" 5); unknown text reads as AM.
std::uint8_t mode_from_text(std::string_view text);
std::string_view mode_text(std::uint8_t code);

// The values of one memory as the insert and update statements bind them
// (?1..?7). is_data is an integer so that an import stores what it read.
struct MemoryValues {
  std::string_view category;
  std::string_view name;
  std::uint64_t frequency = 0;
  std::string_view mode;
  std::int32_t is_data = 0;
  std::uint8_t filter = 1;
  std::uint8_t preamp = 0;

  static MemoryValues of(const Memory& m);
};

inline constexpr const char* memory_insert_sql =
    "INSERT INTO memories (category, name, frequency, mode, is_data, filter, preamp) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
inline constexpr const char* memory_update_sql =
    "UPDATE memories SET category = ?1, name = ?2, frequency = ?3, mode = ?4, is_data = ?5, "
    "filter = ?6, preamp = ?7 WHERE id = ?8";
inline constexpr const char* memory_delete_sql = "DELETE FROM memories WHERE id = ?1";

Result<void> bind_memory_values(Statement& st, const MemoryValues& v);
// The memory manager's statements, run on the caller's connection.
Result<void> insert_memory(DbConnection& db, const MemoryValues& v);
Result<void> update_memory(DbConnection& db, const MemoryValues& v, std::int32_t id);
Result<void> delete_memory(DbConnection& db, std::int32_t id);

// Row mappings of "SELECT id, category, name, frequency, mode, is_data, filter,
// preamp" and "SELECT frequency, station, time, language, target".
Result<Memory> memory_from_row(const Statement& row);
Result<EibiStation> eibi_station_from_row(const Statement& row);

// How long a connection waits for another one's lock before it fails with
// SQLite's busy error: 5000 ms. Tests that hold locks shorten it.
void set_busy_timeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds busy_timeout();

// While one lives, the connections opened on its thread share one wait for
// other connections' locks: the busy time-out once in all, counted on the
// clock from the first wait; past it a locked database fails at once. A start
// under a held lock so waits once, not once per statement.
class SharedLockWait {
 public:
  explicit SharedLockWait(Clock& clock, std::chrono::milliseconds limit = busy_timeout());
  ~SharedLockWait();
  SharedLockWait(const SharedLockWait&) = delete;
  SharedLockWait& operator=(const SharedLockWait&) = delete;

  // True once a wait ran out: an operation met a lock it could not wait for.
  bool ran_out() const { return ran_out_; }

  // SQLite's busy handler of the connections (count: earlier calls for this lock).
  bool keep_waiting(int count);

 private:
  Clock& clock_;
  ClockDuration limit_;
  std::optional<Instant> first_wait_;
  bool ran_out_ = false;
  SharedLockWait* outer_;
};

Result<DbConnection> open_db();
std::vector<Memory> init_db();
bool column_exists(DbConnection& db, std::string_view column);
std::vector<Memory> load_memories();
// The same read, but a failure anywhere is an error rather than the rows read
// so far (a backup of part of the table must not pass for the whole).
Result<std::vector<Memory>> load_memories_or_error();
std::vector<EibiStation> eibi_near(std::uint64_t frequency);
std::vector<EibiStation> search_eibi(std::string_view text, std::uint64_t current_frequency);
SettingsMap load_settings();
// The same read, but a failure anywhere (open, prepare, a step part-way) is an
// error rather than what was read so far: callers that write the settings back
// must know that the map is not what is stored.
Result<SettingsMap> load_settings_or_error();
Result<void> upsert_settings(const SettingsPairs& pairs);
