#pragma once
// A single-line text field on a std::string that keeps what it cannot edit.
// The fields hold 16-bit characters: an emoji is edited as the stand-in the
// fonts draw it with and written back as itself (field_text and
// from_field_text, emoji_text.hpp); a text holding any other character above
// U+FFFF is shown read-only, since an edit would replace it. A typed or
// pasted character that cannot be shown is refused, and the field says so.
#include <imgui.h>

#include <string>
#include <string_view>

#include "platform/toolkit/emoji_text.hpp"

// True when the text changed in this frame (or, with
// ImGuiInputTextFlags_EnterReturnsTrue, when Enter was pressed). A width of 0
// keeps the layout's item width.
bool text_field(const char* id, const char* hint, std::string& text, float width, ImGuiInputTextFlags flags = 0);

// What a field shows after a refused character, until the next accepted edit
// or until it gives up the keyboard.
inline constexpr std::string_view refused_character_text = "Caractère non affichable refusé";
