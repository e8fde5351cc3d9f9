#pragma once
// Typed and pasted text into the 16-bit text fields. ImGui would turn a
// character above U+FFFF into U+FFFD and drop a private-use one without a
// word; here every typed emoji reaches the field as the stand-in its picture
// has (emoji_text.hpp), and a character no font can show reaches it as
// U+FFFD, which the fields' filter refuses in sight of the operator.
#include <imgui.h>

#include <string>
#include <string_view>

// One piece of typed text (UTF-8, as SDL's text input gives it) into the
// context's input queue. An emoji above U+FFFF travels as a surrogate code
// unit, which no typed text holds and which typed_character_filter turns into
// its stand-in; other characters go as they are.
void add_typed_text(ImGuiIO& io, std::string_view utf8);

// What a text field's character filter found in this frame.
struct TypedCharacters {
  bool refused = false;  // a character that cannot be shown was left out
};

// The character filter of the text fields (ImGuiInputTextFlags_CallbackCharFilter,
// with a TypedCharacters as user data): takes an emoji's stand-in in place of
// its carrier, lets through what the field's font or the emoji pictures show,
// and refuses the rest.
int typed_character_filter(ImGuiInputTextCallbackData* data);

// The system clipboard's text as a field pastes it (emoji as their stand-ins,
// what cannot be shown as U+FFFD), and a field's copied text as the clipboard
// takes it (the real emoji back).
std::string clipboard_text_for_field(std::string_view clipboard);
std::string clipboard_text_from_field(std::string_view copied);
