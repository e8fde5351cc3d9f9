#pragma once
// The station database "memories.db" in the working directory: memories, the
// EiBi schedule and the settings. Every operation opens its own connection.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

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
};

struct EibiStation {
  std::uint64_t frequency = 0;
  std::string station;
  std::string time;
  std::string language;
  std::string target;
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

// Mode code <-> text ("LSB" 0, "USB" 1, "AM" 2, "CW" 3, "FM" 5); unknown text reads as AM.
std::uint8_t mode_from_text(std::string_view text);
std::string_view mode_text(std::uint8_t code);

Result<DbConnection> open_db();
std::vector<Memory> init_db();
bool column_exists(DbConnection& db, std::string_view column);
std::vector<Memory> load_memories();
std::vector<EibiStation> eibi_near(std::uint64_t frequency);
std::vector<EibiStation> search_eibi(std::string_view text, std::uint64_t current_frequency);
SettingsMap load_settings();
Result<void> upsert_settings(const SettingsPairs& pairs);
