// The mini-wiki: the text of "info.txt", read-only and scrollable, and a
// button that reads the file again. The file is edited outside the program.
#include <imgui.h>

#include <algorithm>

#include "gui/app/wiki_text.hpp"
#include "gui/view/window_contents.hpp"
#include "gui/widgets/widgets.hpp"
#include "platform/toolkit/labels.hpp"

namespace {

constexpr float wiki_area_max_height = 350;

}  // namespace

void wiki_window_content(App& app, UiContext&) {
  {
    FontScope mono(FontFace::Monospace, 13);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float wrap = std::max(1.0f, ImGui::GetContentRegionAvail().x - style.ScrollbarSize - 2 * style.WindowPadding.x);
    const ImVec2 text = ImGui::CalcTextSize(ui::text(app.wiki_text), nullptr, false, wrap);
    const float height = std::min(wiki_area_max_height, text.y + 2 * style.WindowPadding.y);
    ImGui::BeginChild("##wiki_text", ImVec2(0, height), false);
    ui::label_wrapped(app.wiki_text);
    ImGui::EndChild();
  }
  add_space(10);
  // A missing, unreadable or non-UTF-8 file keeps the text on screen.
  if (ui::button("Recharger info.txt"))
    if (auto text = read_wiki_file()) app.wiki_text = std::move(*text);
  ImGui::SameLine();
  styled_label(FontFace::Italic, 11, rgb(160, 160, 160),
               "(Modifiez le fichier \"info.txt\" de l'application pour éditer ce texte)");
}
