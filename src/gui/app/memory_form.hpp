#pragma once
// The memory manager's form and its writes to the memories table: the App
// operations behind its buttons. A write that went through reloads
// memory_list; a failed one leaves the list and the form as they were, so
// that what was typed is not lost.
#include <cstdint>
#include <optional>
#include <string_view>

#include "database/store.hpp"
#include "gui/app/app.hpp"

// The frequency field in Hz: "," read as ".", no blanks allowed around the
// number, exponents, inf and nan accepted; computed on the decimal digits
// (negative and nan give 0, beyond 64 bits the maximum). Empty when the text
// is not a number.
std::optional<std::uint64_t> form_frequency_hz(std::string_view text);

// The add or save button is enabled: a number in the frequency field, and a
// category and a name that are not only white space.
bool memory_form_valid(const App& app);

// A new memory from the form, or the one being edited rewritten; the form
// clears when it went through.
void save_memory_form(App& app);
// The form takes the live state: frequency, mode, DATA, filter, preamp.
void capture_live_state(App& app);
// The form takes a stored memory, to edit it.
void edit_memory(App& app, const Memory& memory);
// Back to a new memory: no row edited, name and frequency cleared.
void clear_memory_form(App& app);
void remove_memory(App& app, std::int32_t id);
