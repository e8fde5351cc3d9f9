/*
 * Runs the memory manager form: checks its fields, fills them from the live VFO or from a stored
 * memory, and writes them to the memories table. Every insert, update and delete goes through
 * write_memories. It opens a database connection, runs that one write and reloads memory_list only
 * when the write succeeded. A failed open or write returns false and leaves memory_list unchanged.
 * save_memory_form clears the form only after a write succeeded, so a failed save keeps what was
 * typed.
 */
#include "gui/app/memory_form.hpp"

#include <algorithm>
#include <string>

#include "database/text.hpp"
#include "gui/app/tuning.hpp"

namespace {

// Returns false when open_db gives no connection or the write reports failure; memory_list is
// re-read through init_db only after a successful write.
template <class Write>
bool write_memories(App& app, Write&& write) {
  auto db = open_db();
  if (!db || !write(*db)) return false;
  app.memory_list = init_db();
  return true;
}

}  // namespace

// The text is copied because the comma has to be replaced before parsing, so "7,1" reaches
// mhz_to_hz as "7.1".
std::optional<std::uint64_t> form_frequency_hz(std::string_view text) {
  std::string copy(text);
  std::replace(copy.begin(), copy.end(), ',', '.');
  return mhz_to_hz(copy);
}

// All three conditions must hold; a category or name made only of blanks counts as empty after
// trim_white_space.
bool memory_form_valid(const App& app) {
  return form_frequency_hz(app.memory_form.form_frequency_text) && !trim_white_space(app.memory_form.form_category).empty() &&
         !trim_white_space(app.memory_form.form_name).empty();
}

// Only the editing id, name and frequency are reset; category, mode, DATA, filter and preamp keep
// their values for the next memory.
void clear_memory_form(App& app) {
  app.memory_form.form_editing_id.reset();
  app.memory_form.form_name.clear();
  app.memory_form.form_frequency_text.clear();
}

void save_memory_form(App& app) {
  // A frequency text that does not parse is written as 0 Hz.
  const std::uint64_t hz = form_frequency_hz(app.memory_form.form_frequency_text).value_or(0);
  // The mode is stored as its text from mode_text, and the DATA flag as 1 or 0.
  const MemoryValues values{app.memory_form.form_category, app.memory_form.form_name, hz, mode_text(app.memory_form.form_mode),
                            app.memory_form.form_is_data ? 1 : 0, app.memory_form.form_filter, app.memory_form.form_preamp};
  // An editing id means an update of that row; without one a new row is inserted.
  const std::optional<std::int32_t> id = app.memory_form.form_editing_id;
  const bool written = write_memories(app, [&](DbConnection& db) {
    return id ? update_memory(db, values, *id).has_value() : insert_memory(db, values).has_value();
  });
  // After a failed write the form stays as it was, so the user can retry.
  if (written) clear_memory_form(app);
}

void capture_live_state(App& app) {
  const VfoState& vfo = app.vfo();
  app.memory_form.form_frequency_text = frequency_mhz_text(vfo.frequency);
  app.memory_form.form_mode = vfo.mode;
  app.memory_form.form_is_data = vfo.is_data_mode;
  app.memory_form.form_filter = vfo.filter;
  app.memory_form.form_preamp = app.preamp;
}

// Setting form_editing_id makes the next save_memory_form rewrite row m.id instead of inserting a
// new row.
void edit_memory(App& app, const Memory& m) {
  app.memory_form.form_editing_id = m.id;
  app.memory_form.form_category = m.category;
  app.memory_form.form_name = m.name;
  app.memory_form.form_frequency_text = frequency_mhz_text(m.frequency);
  app.memory_form.form_mode = m.mode;
  app.memory_form.form_is_data = m.is_data;
  app.memory_form.form_filter = m.filter;
  app.memory_form.form_preamp = m.preamp;
}

// The result is ignored; when the delete fails, memory_list is not reloaded.
void remove_memory(App& app, std::int32_t id) {
  write_memories(app, [&](DbConnection& db) { return delete_memory(db, id).has_value(); });
}
