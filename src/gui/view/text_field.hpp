#pragma once
// A single-line text field on a std::string that keeps what it cannot edit.
// The fields hold 16-bit characters: an emoji above U+FFFF is edited as the
// stand-in the fonts draw it with and written back as itself; a text holding
// any other character above U+FFFF is shown read-only, since an edit would
// replace it.
#include <imgui.h>

#include <string>
#include <string_view>

// The text as the field edits it (emoji stand-ins in place), and back.
// field_text gives false when the text holds a character the field would lose.
bool field_text(std::string_view text, std::string& shown);
std::string from_field_text(std::string_view shown);

// True when the text changed in this frame (or, with
// ImGuiInputTextFlags_EnterReturnsTrue, when Enter was pressed).
bool text_field(const char* id, const char* hint, std::string& text, float width, ImGuiInputTextFlags flags = 0);
