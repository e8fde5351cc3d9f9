// Before any ImGui header: the vector operators of ImVec2.
#define IMGUI_DEFINE_MATH_OPERATORS

#include "gui/widgets/text_field.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>  // after imgui.h, which it needs

#include "platform/toolkit/labels.hpp"
#include "platform/toolkit/typed_text.hpp"

namespace {

constexpr ImU32 refused_color = IM_COL32(239, 83, 80, 255);

// The refusal stays in sight while the field is edited, below it, where no
// pointer needs to be.
void show_refusal() {
  const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  ImGui::GetWindowDrawList()->AddRect(min, max, refused_color, ImGui::GetStyle().FrameRounding, 0, 1.5f);
  // Places the tooltip 2 px below the field's lower-left corner.
  ImGui::SetNextWindowPos(ImVec2(min.x, max.y + 2));
  ImGui::PushStyleColor(ImGuiCol_Text, refused_color);
  ui::tooltip(refused_character_text);
  ImGui::PopStyleColor();
}

}  // namespace

bool text_field(const char* id, const char* hint, std::string& text, float width, ImGuiInputTextFlags flags) {
  std::string shown;
  // When field_text cannot hold the text as 16-bit characters, the field is made read-only so that
  // no edit can overwrite it.
  if (!field_text(text, shown)) flags |= ImGuiInputTextFlags_ReadOnly;
  // A change is found by comparing with this copy, not from InputText's result, which with
  // EnterReturnsTrue reports only Enter.
  const std::string before = shown;
  if (width != 0) ImGui::SetNextItemWidth(width);
  TypedCharacters typed;
  flags |= ImGuiInputTextFlags_CallbackCharFilter;
  const bool result = hint ? ImGui::InputTextWithHint(id, hint, &shown, flags, typed_character_filter, &typed)
                           : ImGui::InputText(id, &shown, flags, typed_character_filter, &typed);
  const bool changed = shown != before;
  if (changed) text = from_field_text(shown);

  ImGuiStorage* storage = ImGui::GetStateStorage();
  // The refusal flag lives in the window's state storage under a key hashed from this field's ID,
  // so it persists across frames.
  const ImGuiID key = ImHashStr("refused", 0, ImGui::GetItemID());
  bool refused = storage->GetBool(key, false);
  // A refusal in this frame sets the flag. An accepted edit, or the field losing the keyboard,
  // clears it. Otherwise it keeps its last value.
  if (typed.refused)
    refused = true;
  else if (changed || !ImGui::IsItemActive())
    refused = false;
  storage->SetBool(key, refused);
  if (refused) show_refusal();
  return result;
}
