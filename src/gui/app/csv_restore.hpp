#pragma once
// The CSV window's six operations on the App: each runs at once on the GUI
// thread and leaves its outcome in csv_status.
#include <string>
#include <unordered_set>

#include "database/store.hpp"
#include "gui/app/app.hpp"

void export_settings(App& app);
// Merges the file into the settings table, then reads every key of the file
// that the settings table knows back into the running state, as at start, so
// that the next save keeps the restored values.
void import_settings(App& app);
void export_memories(App& app);
// On success memory_list is reloaded (the seed memories come back into an empty table).
void import_memories(App& app);
void export_eibi(App& app);
// On success both EiBi lists are refreshed for the current frequency.
void import_eibi(App& app);

// The running state takes the stored values of the given keys (unknown keys
// are passed over): port_name as it is; baud_rate only when it reads as a
// number; frequency through set_frequency; tx_lock exactly when "1"; every
// other key by its reading rule, the current state following the active VFO.
// Window geometry is clamped and raised to the minimums as at start, and the
// windows whose geometry keys are given take it at the next frame.
void apply_imported_settings(App& app, const std::unordered_set<std::string>& keys, const SettingsMap& stored);
