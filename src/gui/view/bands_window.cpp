// Before any ImGui header: the vector operators of ImVec2.
#define IMGUI_DEFINE_MATH_OPERATORS

#include "gui/view/bands_window.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

#include "gui/app/schedule_download.hpp"
#include "gui/app/tuning.hpp"
#include "gui/view/window_contents.hpp"
#include "gui/widgets/text_field.hpp"
#include "gui/view/vfo_window.hpp"
#include "gui/view/web_search.hpp"
#include "gui/widgets/widgets.hpp"
#include "platform/toolkit/labels.hpp"
#include "platform/toolkit/ui_context.hpp"

// --- Rules ---------------------------------------------------------------------------------

namespace {

// Inclusive ranges in hertz. Their order does not matter, because in_band_limits only asks whether
// any range contains the frequency.
constexpr std::array<BandRange, 15> hf_band_limits = {{
    {28'000'000, 29'700'000}, {24'890'000, 24'990'000}, {21'000'000, 21'450'000}, {18'068'000, 18'168'000},
    {14'000'000, 14'350'000}, {10'100'000, 10'150'000}, {7'000'000, 7'200'000},   {1'800'000, 2'000'000},
    {3'500'000, 3'800'000},   {26'960'000, 27'410'000}, {50'000'000, 52'000'000}, {3'200'000, 3'500'000},
    {6'500'000, 6'700'000},   {27'650'000, 27'750'000}, {27'553'000, 27'557'000},
}};
// These are consulted only for the models that has_vhf_uhf accepts.
constexpr std::array<BandRange, 3> vhf_band_limits = {{
    {1'240'000'000, 1'300'000'000}, {144'000'000, 146'000'000}, {430'000'000, 440'000'000},
}};

// Both ends count, so 14'350'000 is inside 14'000'000–14'350'000.
bool inside(const BandRange& r, std::uint64_t hz) { return hz >= r.low && hz <= r.high; }

// A plain unsigned decimal, an optional "+" first; anything else reads as 0.
unsigned time_part(std::string_view text) {
  // std::from_chars does not accept a leading "+", so it is dropped here. A "-", a leading space,
  // trailing characters such as "12a", or a value too large for 32 bits all give 0.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return 0;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

bool has_vhf_uhf(RadioModel model) {
  return model == RadioModel::Ic705 || model == RadioModel::Ic9700 || model == RadioModel::Ic7100;
}

// Example: 145'000'000 is inside for an Ic705 and outside for any model without VHF/UHF.
bool in_band_limits(RadioModel model, std::uint64_t hz) {
  auto in = [hz](const BandRange& r) { return inside(r, hz); };
  return std::any_of(hf_band_limits.begin(), hf_band_limits.end(), in) ||
         (has_vhf_uhf(model) && std::any_of(vhf_band_limits.begin(), vhf_band_limits.end(), in));
}

std::string bands_tab_label(RadioModel model, std::uint64_t hz) {
  // Outside every range the label keeps a trailing space: "BANDES ".
  return fmt::format("BANDES {}", in_band_limits(model, hz) ? "★" : "");
}

unsigned utc_hhmm(std::int64_t unix_seconds) {
  // Negative times clamp to 0. Hours go in the hundreds and minutes in the units, so 3'723 s gives
  // 102, which reads as 01:02.
  const std::int64_t s = std::max<std::int64_t>(unix_seconds, 0);
  return static_cast<unsigned>((s / 3600 % 24) * 100 + s / 60 % 60);
}

bool eibi_on_air(std::string_view time, unsigned hhmm) {
  const std::size_t dash = time.find('-');
  // The text must hold exactly one dash; zero or several dashes mean the station is never on air.
  if (dash == std::string_view::npos || time.find('-', dash + 1) != std::string_view::npos) return false;
  const unsigned start = time_part(time.substr(0, dash));
  const unsigned end = time_part(time.substr(dash + 1));
  // Both ends count. Example: "2200-0100" is on air at 2330 and at 0100, but not at 0130.
  if (end < start) return hhmm >= start || hhmm <= end;  // across midnight
  return hhmm >= start && hhmm <= end;
}

// --- Drawing -------------------------------------------------------------------------------

namespace {

using namespace std::chrono_literals;

constexpr ImU32 hf_title_color = rgb(100, 200, 255);
constexpr ImU32 card_text_color = rgb(240, 240, 240);
constexpr ImU32 card_name_color = rgb(180, 180, 180);
constexpr float card_height = 24;
constexpr float card_rounding = 4;
constexpr float band_button_height = 22;

void note_item(const std::string& name) {
  if (ClickTargets* targets = ClickTargets::current())
    targets->note(name, ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}
// The name is formatted only when a collector is current, so the fmt work is skipped when nothing
// records targets.
template <class... Args>
void note_item(fmt::format_string<Args...> name, Args&&... args) {
  if (ClickTargets::current()) note_item(fmt::format(name, std::forward<Args>(args)...));
}

// Three decimals padded to six characters, so 7'074'000 gives " 7.074" and 14'074'000 gives
// "14.074".
std::string mhz_text(std::uint64_t hz) { return fmt::format("{:6.3f}", static_cast<double>(hz) / 1e6); }

// Texts left to right inside a card, each centred on its height.
class CardText {
 public:
  // The clip rectangle pushed here and popped in the destructor cuts text at the card's edges.
  // Anything drawn while the object lives is clipped too, so it has to end before other widgets
  // are drawn.
  explicit CardText(const ImRect& card) : card_(card), x_(card.Min.x + 4) {
    ImGui::GetWindowDrawList()->PushClipRect(card.Min, card.Max, true);
  }
  ~CardText() { ImGui::GetWindowDrawList()->PopClipRect(); }
  // Copies are forbidden because each copy would pop the clip rectangle again.
  CardText(const CardText&) = delete;
  CardText& operator=(const CardText&) = delete;

  void add(FontFace face, float size, ImU32 color, std::string_view text) {
    const ImVec2 extent = text_extent(face, size, text);
    const float y = std::round(card_.Min.y + (card_.GetHeight() - extent.y) * 0.5f);
    ui::draw_text(ImGui::GetWindowDrawList(), font(face, size), size, ImVec2(std::round(x_), y), color, text);
    // The next text starts after this one's width plus the style's horizontal item spacing.
    x_ += extent.x + ImGui::GetStyle().ItemSpacing.x;
  }

 private:
  ImRect card_;
  float x_;
};

// A card of the given size that senses clicks; true when clicked.
bool card(const char* id, float width, bool& hovered, ImRect& rect) {
  // The width never drops below 1 pixel, because InvisibleButton rejects a zero size. `hovered`
  // and `rect` are filled for the caller to draw on.
  const bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(width, 1.0f), card_height));
  hovered = ImGui::IsItemHovered();
  rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  return clicked;
}

void hover_fill(const ImRect& r, ImU32 fill) {
  ImGui::GetWindowDrawList()->AddRectFilled(r.Min, r.Max, fill, card_rounding);
  ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

// A vertical scroll area that takes its content's height, up to max_height.
template <class Content>
void bounded_scroll_area(const char* id, float max_height, Content&& content) {
  // The content's height from the previous frame, kept in ImGui storage under the area's id, sizes
  // the child window. On the first frame it is max_height, so height changes show one frame late.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID key = ImGui::GetID(id);
  const float last_height = storage->GetFloat(key, max_height);
  ImGui::BeginChild(id, ImVec2(0, std::clamp(last_height, 1.0f, max_height)), false);
  content();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // The height of what the content laid out inside the child, measured before the child is closed.
  const float height = window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y;
  ImGui::EndChild();
  storage->SetFloat(key, std::ceil(height));
}

// Rows of one height, of which only those in sight are laid out.
template <class Row>
void clipped_rows(int count, Row&& row) {
  ImGuiListClipper clipper;
  clipper.Begin(count);  // the first row's height measures the rest
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) row(i);
  clipper.End();
}

// The toolkit's spinner: a turning arc of the standard interactive height.
void spinner() {
  // The spinner is one frame height square and turns at 6 radians per second, drawing three
  // quarters of a circle in 24 segments.
  const float size = ImGui::GetFrameHeight();
  ImGui::Dummy(ImVec2(size, size));
  const ImVec2 centre = (ImGui::GetItemRectMin() + ImGui::GetItemRectMax()) * 0.5f;
  const float radius = size * 0.5f - 2;
  const float start = static_cast<float>(ImGui::GetTime() * 6.0);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PathArcTo(centre, radius, start, start + IM_PI * 1.5f, 24);
  draw->PathStroke(ImGui::GetColorU32(ImGuiCol_Text), 0, 2.0f);
}

// --- Tab bar and bands tab ---------------------------------------------------------------------

void tab_bar(App& app) {
  struct Tab {
    std::string label;
    const char* id;
    RightPanelTab tab;
  };
  // The bands label changes with the frequency. The part after "###" keeps each tab's ImGui id
  // stable while that text changes.
  const Tab tabs[] = {{bands_tab_label(app.selected_radio, app.vfo().frequency), "###tab_bands", RightPanelTab::Bands},
                      {"MEM.", "###tab_memories", RightPanelTab::Memories},
                      {"EIBI", "###tab_eibi", RightPanelTab::Eibi}};
  for (const Tab& t : tabs) {
    if (t.tab != RightPanelTab::Bands) ImGui::SameLine();
    const std::string& shown = emoji_text(t.label);
    const ImVec2 size = ImGui::CalcTextSize(shown.c_str());
    // The width comes from the shown text, so each tab is only as wide as its label.
    if (ImGui::Selectable((shown + t.id).c_str(), app.right_panel_tab == t.tab, 0, ImVec2(size.x, 0)))
      app.right_panel_tab = t.tab;
    note_item(t.label);
  }
}

void band_row(App& app, BandGroup group, float width) {
  bool first = true;
  for (const BandButton& b : band_buttons) {
    // Only the buttons of the requested group are placed, side by side on one line.
    if (b.group != group) continue;
    if (!first) ImGui::SameLine();
    first = false;
    // Lit from the frequency as it stands now, so a click shows at once on the rest of the row.
    if (push_button(b.label, band_lit(b, app.vfo().frequency), width, band_button_height)) tune_to(app, b.tune_hz, b.mode);
  }
}

void section_title(ImU32 color, std::string_view text) {
  styled_label(FontFace::Strong, default_font_size, color, text);
  add_space(4);
}

void bands_tab(App& app) {
  // Horizontal spacing is set to 6, which is what the width formulas below subtract: 4 gaps for
  // fifths, 2 for thirds and 1 for halves.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, ImGui::GetStyle().ItemSpacing.y));
  const float w = ImGui::GetContentRegionAvail().x;
  // Example for w = 300: fifth = 276 / 5 − 1 = 54.2, third = 94.5, half = 145.5; none of them
  // drops below 10.
  const float fifth = std::max((w - 24) / 5 - 1, 10.0f);
  const float third = std::max((w - 12) / 3 - 1.5f, 10.0f);
  const float half = std::max((w - 6) / 2 - 1.5f, 10.0f);

  section_title(hf_title_color, "Radioamateurs HF");
  band_row(app, BandGroup::HfRow1, fifth);
  add_space(6);
  band_row(app, BandGroup::HfRow2, fifth);
  if (has_vhf_uhf(app.selected_radio)) {
    add_space(10);
    separator_line(6);
    add_space(6);
    section_title(rgb(0, 230, 118), "Radioamateurs VHF / UHF / SHF");
    band_row(app, BandGroup::VhfUhf, third);
  }
  add_space(10);
  separator_line(6);
  add_space(6);
  section_title(rgb(255, 200, 100), "Cibi (11m) & Pirate");
  band_row(app, BandGroup::Cb, third);
  add_space(6);
  band_row(app, BandGroup::Broadcast, half);
  // This pop must match the push at the top of the function.
  ImGui::PopStyleVar();
}

// --- Memories tab ----------------------------------------------------------------------------

bool memory_card(const App& app, const Memory& m, std::size_t index) {
  // Each card's "##memory" id is scoped by its index in the full list, so cards with the same name
  // stay distinct.
  ImGui::PushID(static_cast<int>(index));
  bool hovered = false;
  ImRect r;
  const bool clicked = card("##memory", ImGui::GetContentRegionAvail().x, hovered, r);
  note_item("memory {}", index);
  ImGui::PopID();
  // A memory within 1000 Hz of the VFO is always highlighted. In that case hovering adds no fill
  // and no hand cursor.
  if (frequency_distance(m.frequency, app.vfo().frequency) <= 1000)
    ImGui::GetWindowDrawList()->AddRectFilled(r.Min, r.Max, premultiplied(14, 50, 16, 40), card_rounding);
  else if (hovered)
    hover_fill(r, premultiplied(61, 61, 61, 12));
  CardText text(r);
  text.add(FontFace::Proportional, 10, rgb(96, 96, 96), fmt::format("[{}]", mode_label(m.mode)));
  text.add(FontFace::Strong, default_font_size, card_text_color, mhz_text(m.frequency));
  text.add(FontFace::Proportional, default_font_size, card_name_color, m.name);
  // The CardText ends here, after all three texts are drawn.
  return clicked;
}

void memories_tab(App& app) {
  if (app.memory_list.empty()) {
    ui::label("Aucune mémoire.");
    return;
  }
  std::optional<Memory> chosen;
  // Memories appear under each category that memory_categories returns and that equals their own.
  // The index stays the position in the full list.
  for (const std::string& category : memory_categories(app.memory_list)) {
    styled_label(FontFace::Strong, default_font_size, rgb(255, 200, 100), category);
    for (std::size_t i = 0; i < app.memory_list.size(); ++i) {
      const Memory& m = app.memory_list[i];
      if (m.category == category && memory_card(app, m, i)) chosen = m;
    }
  }
  // A copy of the clicked memory is recalled once, after every card has been drawn.
  if (chosen) recall_memory(app, chosen->frequency, chosen->mode, chosen->is_data, chosen->filter, chosen->preamp);
}

// --- EiBi tab ---------------------------------------------------------------------------------

void eibi_download_button(App& app, UiContext& ui) {
  // The button gives way to the spinner while a download runs. The status text shows in both
  // cases.
  if (!eibi_download_running(app)) {
    const bool pressed = ui::small_button("📥 Télécharger");
    note_item(std::string("📥 Télécharger"));
    if (pressed) start_eibi_download(app, ui.repaint_handle());
  } else {
    spinner();
  }
  if (!app.eibi_download_status.empty()) {
    ImGui::SameLine();
    ui::label_wrapped(app.eibi_download_status);
  }
}

// Passes the current VFO frequency to refresh_eibi.
void run_search(App& app) { refresh_eibi(app, app.vfo().frequency); }

void eibi_search_row(App& app) {
  // A single-line field gives up the focus on Enter: that is when it searches.
  const bool entered =
      text_field("##eibi_search", ui::text("Fréq / Station"), app.eibi_search_text, 120, ImGuiInputTextFlags_EnterReturnsTrue);
  note_item(std::string("eibi search field"));
  ImGui::SameLine();
  const bool clicked = ui::button("🔍");
  note_item(std::string("🔍"));
  // Either Enter in the field or the button starts the same search.
  if (entered || clicked) run_search(app);
}

void eibi_tab(App& app, UiContext& ui) {
  eibi_download_button(app, ui);
  eibi_search_row(app);
  std::optional<std::size_t> chosen;
  // Every result row is one card tall, which the clipper's single measured height relies on.
  clipped_rows(static_cast<int>(app.eibi_search_results.size()), [&](int i) {
    const EibiStation& s = app.eibi_search_results[static_cast<std::size_t>(i)];
    ImGui::PushID(i);
    bool hovered = false;
    ImRect r;
    if (card("##result", ImGui::GetContentRegionAvail().x, hovered, r)) chosen = static_cast<std::size_t>(i);
    note_item("eibi result {}", i);
    ImGui::PopID();
    if (hovered) hover_fill(r, premultiplied(61, 61, 61, 12));
    CardText text(r);
    text.add(FontFace::Strong, default_font_size, card_text_color, mhz_text(s.frequency));
    text.add(FontFace::Proportional, 11, card_name_color, s.station);
  });
  // The chosen station is tuned in AM once the clipper has finished.
  if (chosen) tune_to(app, app.eibi_search_results[*chosen].frequency, mode_code::am);
}

void upper_frame(App& app, UiContext& ui) {
  tab_bar(app);
  separator_line(6);
  // The tab content scrolls once it grows past 240 pixels.
  bounded_scroll_area("##tab_content", 240, [&] {
    switch (app.right_panel_tab) {
      case RightPanelTab::Bands: bands_tab(app); break;
      case RightPanelTab::Memories: memories_tab(app); break;
      case RightPanelTab::Eibi: eibi_tab(app, ui); break;
    }
  });
}

// --- Near-frequency list ------------------------------------------------------------------------

// The "ℹ" at the right end of a near-frequency row; true when clicked.
bool station_search_button(const std::string& target) {
  // The button's size is the glyph plus horizontal frame padding. It is pushed to the right edge
  // of the row and centred on the card's height.
  const ImVec2 size = ui::text_size("ℹ") + ImVec2(2 * ImGui::GetStyle().FramePadding.x, 0);
  ImGui::SameLine();
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x - size.x, 0.0f));
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max((card_height - size.y) * 0.5f, 0.0f));
  const bool clicked = ui::small_button("ℹ");
  if (ImGui::IsItemHovered()) ui::tooltip("Rechercher la station sur Google");
  note_item(target);
  return clicked;
}

// `index` points into memory_list for Memory and into eibi_near_stations for Station.
struct NearChoice {
  enum Kind { Memory, Station } kind;
  std::size_t index;
};

// below: the frame's own margin under its content.
void near_frame(App& app, UiContext& ui, std::int64_t unix_seconds, float below) {
  // Negative times show as 00:00, matching utc_hhmm.
  const std::int64_t s = std::max<std::int64_t>(unix_seconds, 0);
  styled_label(FontFace::Strong, default_font_size, hf_title_color,
               fmt::format("STATIONS PROBABLES (UTC {:02}:{:02})", s / 3600 % 24, s / 60 % 60));
  add_space(6);

  std::vector<std::size_t> near_memories;
  for (std::size_t i = 0; i < app.memory_list.size(); ++i)
    if (frequency_distance(app.memory_list[i].frequency, app.vfo().frequency) <= 2000) near_memories.push_back(i);
  if (near_memories.empty() && app.eibi_near_stations.empty()) {
    styled_label(FontFace::Italic, default_font_size, rgb(160, 160, 160), "Aucune station à ±2 kHz.");
    return;
  }

  const unsigned now = utc_hhmm(unix_seconds);
  std::optional<NearChoice> chosen;
  // At most 280 px, and no taller than the window leaves, so that the last
  // rows scroll into sight at the smallest sizes too; one row at the least.
  const float room = ImGui::GetContentRegionAvail().y - below;
  // One card, the spacing above and below it, and the 4 pixels added after each row.
  const float one_row = card_height + 2 * ImGui::GetStyle().ItemSpacing.y + 4;
  bounded_scroll_area("##near", std::clamp(room, one_row, 280.0f), [&] {
    const int memory_rows = static_cast<int>(near_memories.size());
    clipped_rows(memory_rows + static_cast<int>(app.eibi_near_stations.size()), [&](int row) {
      ImGui::PushID(row);
      // 32 pixels are kept free on the right for the ℹ button.
      const float width = ImGui::GetContentRegionAvail().x - 32;
      // The row's top is recorded so the row's end can be set below the card.
      const float top = ImGui::GetCursorPosY();
      bool hovered = false;
      ImRect r;
      ImDrawList* draw = ImGui::GetWindowDrawList();
      if (row < memory_rows) {
        const std::size_t index = near_memories[static_cast<std::size_t>(row)];
        const Memory& m = app.memory_list[index];
        if (card("##near_memory", width, hovered, r)) chosen = NearChoice{NearChoice::Memory, index};
        note_item("near memory {}", row);
        if (hovered) hover_fill(r, premultiplied(56, 56, 56, 10));
        draw->AddRect(r.Min, r.Max, premultiplied(69, 142, 182, 120), card_rounding, 0, 1.0f);
        draw->AddRectFilled(r.Min, r.Max, premultiplied(25, 60, 79, 20), card_rounding);
        {
          CardText text(r);
          text.add(FontFace::Strong, 10, hf_title_color, "★ MEM");
          text.add(FontFace::Strong, default_font_size, card_text_color, mhz_text(m.frequency));
          text.add(FontFace::Strong, 11, card_name_color, m.name);
        }
        if (station_search_button(fmt::format("near memory info {}", row))) open_station_search(ui, m.name, m.frequency);
      } else {
        const std::size_t index = static_cast<std::size_t>(row - memory_rows);
        const EibiStation& st = app.eibi_near_stations[index];
        const bool on_air = eibi_on_air(st.time, now);
        if (card("##near_station", width, hovered, r)) chosen = NearChoice{NearChoice::Station, index};
        // Station targets are named by their index in the station list, while memory targets are
        // named by row.
        note_item("near station {}", index);
        if (on_air) {
          draw->AddRectFilled(r.Min, r.Max, premultiplied(15, 53, 17, 45), card_rounding);
          draw->AddRect(r.Min, r.Max, premultiplied(34, 97, 37, 150), card_rounding, 0, 1.0f);
        } else if (hovered) {
          hover_fill(r, premultiplied(56, 56, 56, 10));
        }
        {
          CardText text(r);
          text.add(FontFace::Proportional, 10, on_air ? rgb(0, 255, 0) : rgb(160, 160, 160), on_air ? "●" : "○");
          text.add(FontFace::Proportional, 10, rgb(255, 255, 0), fmt::format("[{}]", st.time));
          text.add(FontFace::Strong, 11, on_air ? card_text_color : rgb(120, 120, 120), st.station);
        }
        if (station_search_button(fmt::format("near station info {}", index)))
          open_station_search(ui, st.station, st.frequency);
      }
      // The row ends below the card whatever the button's height.
      ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), top + card_height + ImGui::GetStyle().ItemSpacing.y));
      add_space(4);
      ImGui::PopID();
    });
  });
  // Noted after the area ends, so the rectangle is the whole scrolling list.
  note_item(std::string("near list"));

  if (!chosen) return;
  if (chosen->kind == NearChoice::Memory) {
    // Copied before the recall, so recall_memory reads values rather than a reference into the
    // list.
    const Memory m = app.memory_list[chosen->index];
    recall_memory(app, m.frequency, m.mode, m.is_data, m.filter, m.preamp);
  } else {
    tune_to(app, app.eibi_near_stations[chosen->index].frequency, mode_code::am);
  }
}

}  // namespace

void bands_panel(App& app, UiContext& ui, std::int64_t unix_seconds) {
  // Whatever the tab: the download's end refreshes the lists.
  drain_eibi_download(app);
  // Frames keep coming while it runs: the spinner turns, and the frame after
  // the thread has let go of the channel sees that it has ended.
  if (eibi_download_running(app)) ui.request_repaint_after(std::chrono::milliseconds(50));
  const FrameStyle style = panel_frame_style(app.selected_theme);
  const float width = ImGui::GetContentRegionAvail().x;
  framed(style, width, [&] { upper_frame(app, ui); });
  add_space(10);
  // The frame's own bottom margin is passed in, so the list's height leaves room for it.
  framed(style, width, [&] { near_frame(app, ui, unix_seconds, style.margin.y); });
}

void bands_window_content(App& app, UiContext& ui) {
  // std::chrono::system_clock counts from the Unix epoch, which is what utc_hhmm and the heading
  // expect.
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  bands_panel(app, ui, std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}
