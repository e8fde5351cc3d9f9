#pragma once
// The memory manager's mode box, apart from its drawing (the form's rules
// and writes are the App's: gui/app/memory_form.hpp).
#include <cstdint>
#include <string_view>

#include "gui/app/app.hpp"

// The closed mode box's text: "Lsb", "Usb", "Am", "Cw", "Fm"; empty for any other code.
std::string_view mode_box_text(std::uint8_t mode);
