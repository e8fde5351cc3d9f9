/*
 * Thin inline wrappers over ImGui widget and text calls: each takes a std::string_view, converts
 * it with emoji_text() and hands the resulting bytes to ImGui, returning whatever the ImGui call
 * returns.
 */
#pragma once
// ImGui calls that take the product's texts: each maps the emoji through
// emoji_text() first, so the texts in the code stay as they are written.
#include <imgui.h>

#include <string_view>

#include "platform/toolkit/emoji_text.hpp"

namespace ui {

// Returns a pointer into the string emoji_text() gives back, so it is only valid as long as that
// string is; the wrappers below pass it straight to ImGui.
inline const char* text(std::string_view s) { return emoji_text(s).c_str(); }

// Begin and end pointers mean the text needs no terminator, and a '%' in it is drawn as written
// rather than read as a format.
inline void label(std::string_view s) {
  const std::string& t = emoji_text(s);
  ImGui::TextUnformatted(t.data(), t.data() + t.size());
}
inline void label_colored(ImU32 color, std::string_view s) {
  ImGui::PushStyleColor(ImGuiCol_Text, color);
  label(s);
  ImGui::PopStyleColor();
}
inline void label_wrapped(std::string_view s) {
  // A wrap position of 0 makes ImGui wrap at the right edge of the current window's content
  // region.
  ImGui::PushTextWrapPos(0.0f);
  label(s);
  ImGui::PopTextWrapPos();
}
inline bool button(std::string_view s, ImVec2 size = ImVec2(0, 0)) { return ImGui::Button(text(s), size); }
inline bool small_button(std::string_view s) { return ImGui::SmallButton(text(s)); }
inline bool checkbox(std::string_view s, bool* value) { return ImGui::Checkbox(text(s), value); }
inline bool selectable(std::string_view s, bool selected, ImVec2 size = ImVec2(0, 0)) {
  return ImGui::Selectable(text(s), selected, 0, size);
}
inline bool collapsing_header(std::string_view s, ImGuiTreeNodeFlags flags = 0) {
  return ImGui::CollapsingHeader(text(s), flags);
}
inline bool begin_combo(std::string_view s, std::string_view preview, ImGuiComboFlags flags = 0) {
  // The label is also the combo's ImGui ID, so a label that maps to different text gives a
  // different combo.
  const std::string& l = emoji_text(s);
  const std::string& p = emoji_text(preview);
  return ImGui::BeginCombo(l.c_str(), p.c_str(), flags);
}
inline void tooltip(std::string_view s) {
  const std::string& t = emoji_text(s);
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(t.data(), t.data() + t.size());
  ImGui::EndTooltip();
}
inline ImVec2 text_size(std::string_view s) {
  const std::string& t = emoji_text(s);
  return ImGui::CalcTextSize(t.data(), t.data() + t.size());
}
// Painter text: the font at a given size (nullptr: the current font).
inline void draw_text(ImDrawList* list, ImFont* font, float size, ImVec2 pos, ImU32 color, std::string_view s) {
  const std::string& t = emoji_text(s);
  list->AddText(font, size, pos, color, t.data(), t.data() + t.size());
}

}  // namespace ui
