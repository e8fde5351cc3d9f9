#pragma once
// Backup and restore of the three tables of "memories.db" as ";"-separated
// UTF-8 files with one header line. A memories or schedule import replaces
// its table in one transaction or changes nothing; a settings import merges
// its lines one by one.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/result.hpp"

inline constexpr const char* settings_csv_default_name = "settings_backup.csv";
inline constexpr const char* memories_csv_default_name = "memories_backup.csv";
inline constexpr const char* eibi_csv_default_name = "eibi_backup.csv";

// The texts of the CSV window's status line.
inline constexpr std::string_view csv_waiting_text = "En attente...";
inline constexpr std::string_view settings_exported_text = "Réglages exportés !";
inline constexpr std::string_view settings_imported_text = "Réglages importés !";
inline constexpr std::string_view memories_exported_text = "Mémoires exportées !";
inline constexpr std::string_view memories_imported_text = "Mémoires restaurées !";
inline constexpr std::string_view eibi_exported_text = "EiBi exportée !";
inline constexpr std::string_view eibi_imported_text = "EiBi importée !";
// "Erreur : " followed by the failure's description.
std::string csv_error_text(std::string_view description);

// The whole file as text; fails with the system's message, or when the bytes
// are not UTF-8. A relative name is taken from the working directory.
Result<std::string> read_csv_file(const std::string& path);
// Writes the content beside the file and renames it over the file once it is
// complete and on the disk: a failure or a kill midway leaves the previous
// backup as it was. A link is followed to the file it names; something that
// is not a regular file (a folder, a device) is refused.
Result<void> write_csv_file(const std::string& path, std::string_view content);

// The settings table, in the map's own order. A table that cannot be read is
// an error, and the previous file stays.
Result<void> export_settings_csv(const std::string& path);

struct SettingsCsvImport {
  std::unordered_set<std::string> written_keys;  // each listed key whose line was written, once
  std::optional<std::string> first_failure;      // the first line whose write failed
};
// The written keys the outcome lists (the ones a caller can use); every one when empty.
using SettingsKeyFilter = std::function<bool(std::string_view key)>;
// Each line of two fields or more is upserted (keys in the table and not in the
// file stay); a line whose write fails does not stop the others. Fails when the
// file cannot be read or the database cannot be written at all.
Result<SettingsCsvImport> import_settings_csv(const std::string& path, const SettingsKeyFilter& listed = {});

// The memories in the order of load_memories; a table that cannot be read is
// an error, and the previous file stays.
Result<void> export_memories_csv(const std::string& path);
// Gives the number of memories inserted.
Result<std::size_t> import_memories_csv(const std::string& path);

// The schedule rows in the table's own order; gives the number written.
Result<std::size_t> export_eibi_csv(const std::string& path);
// Gives the number of rows inserted.
Result<std::size_t> import_eibi_csv(const std::string& path);
