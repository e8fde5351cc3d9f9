/*
 * Draws, on every frame, a top bar with buttons and labels, an empty central panel, and two
 * floating windows. The windows hold labels in several fonts, sizes and colours. Each window's
 * start placement is passed only until its content first runs; after that, the toolkit keeps what
 * the operator chose. The recentre button clears that mark, so the start placement applies again.
 * A close request hides a window by clearing its flags. The frame counter, the close-request flag
 * and the after_frame hook let a test watch the run.
 */
#pragma once
// A small application on the toolkit: the strip and two floating windows with
// French text and colour emoji. The demo program runs it, and so does the
// test that checks the windows under a virtual display.
#include <cstdio>
#include <functional>
#include <string>

#include "platform/toolkit/fonts.hpp"
#include "platform/toolkit/labels.hpp"
#include "platform/toolkit/panels.hpp"
#include "platform/toolkit/ui_context.hpp"

// One floating window: its identifier, its start options and whether it is shown.
struct DemoWindow {
  std::string id;
  ViewportOptions options;
  bool show = true;
  bool open = false;  // set once created: from then on the operator places it
};

class DemoApp : public ToolkitApp {
 public:
  DemoWindow vfo{"demo_vfo", {"🎛 Double VFO & Modes", Point{100, 100}, Size{460, 548}, Size{460, 548}}};
  DemoWindow clock{"demo_clock", {"⏰ Horloge Station", Point{620, 100}, Size{320, 200}, Size{267, 140}}};
  // Counts update calls; on_exit prints it.
  int frames = 0;
  bool exited = false;
  bool saw_close_request = false;
  // Called at the end of every frame (the test's hook).
  std::function<void(DemoApp&, UiContext&)> after_frame;

  void update(UiContext& ui) override {
    ++frames;
    // Stays true once any frame has carried a close request.
    if (ui.info().close_requested) saw_close_request = true;
    PanelFrame bar{IM_COL32(20, 20, 25, 255), 8};
    top_panel("##top", bar, 20, [&] {
      ui::button("📂 Menu Principal", ImVec2(130, 22));
      ImGui::SameLine();
      ui::label_colored(IM_COL32(96, 96, 96, 255), "v16.1.0");
      ImGui::SameLine();
      ui::label_colored(IM_COL32(220, 220, 220, 255), "OFFLINE (Prêt sur /dev/ttyUSB0)");
      ImGui::SameLine();
      // Clearing both open flags makes the next frame pass the start position and size again.
      if (ui::button("Recentrer 🚨", ImVec2(90, 22))) vfo.open = clock.open = false;
    });
    central_panel(PanelFrame{IM_COL32(15, 15, 20, 255)}, [] {});
    show(ui, vfo, [](UiContext&) { vfo_content(); });
    show(ui, clock, [](UiContext& vp) { clock_content(vp); });
    if (after_frame) after_frame(*this, ui);
  }

  void on_exit() override {
    exited = true;
    std::printf("Sortie après %d images, demande de fermeture %s.\n", frames, saw_close_request ? "reçue" : "absente");
  }

 private:
  // Hidden windows are skipped entirely, so their content never runs.
  static void show(UiContext& ui, DemoWindow& w, const ViewportContent& content) {
    if (!w.show) return;
    ViewportOptions options = w.options;
    // Once the window is open, position and inner size are dropped so that the operator's
    // placement is not overridden each frame.
    if (w.open) options.position.reset(), options.inner_size.reset();
    ui.show_viewport(w.id, options, [&](UiContext& vp) {
      w.open = true;
      central_panel(default_panel_frame(), [&] { content(vp); });
      // Both flags are cleared, so the window is not drawn again until something sets show.
      if (vp.info().close_requested) w.show = w.open = false;
    });
  }

  // Each brace block ends its FontScope before the next label.
  static void vfo_content() {
    {
      FontScope strong(FontFace::Strong, default_font_size);
      ui::label_colored(IM_COL32(100, 200, 255, 255), "MODE & DATA");
    }
    ui::label("Paramètres de Communication — « œuvre » … 12 € ’");
    ui::label("Élévation, garçon, où, Noël, ÇA, ÀÉÈÊËÎÏÔÙÛÜŸ");
    ui::label("⚠️ Attention : l'émetteur est à l'arrêt");
    ui::label_colored(IM_COL32(160, 160, 160, 255), "📥 🚨 📂 📚 🎚 🎙 🎛 📊 📋 📈 ⏰ 📕 💻 🎨");
    ui::label("📖 🛠 🔌 🔊 ⚠️ 🔴 🔍 🗑 ✏ ➕ ✈️ 📻 ⏱ ⚙ ➖ ℹ 🔄 📁");
    {
      FontScope mono(FontFace::MonospaceStrong, 22);
      ui::label_colored(IM_COL32(0, 230, 118, 255), "14.074.000 MHz");
    }
    {
      FontScope big(FontFace::Proportional, 36);
      ui::label_colored(IM_COL32(120, 255, 180, 255), "7.074 📻");
    }
    {
      FontScope italic(FontFace::Italic, 11);
      ui::label_colored(IM_COL32(160, 160, 160, 255), "Molette : ±1 pas, flèches ← → ↑ ↓, ≤ ≥ ≠ −");
    }
    ui::button("🎙 Lanceur d'Appel / Balise");
    ImGui::SameLine();
    ui::button("✈️ AVIATION & VOLMET");
  }

  static void clock_content(UiContext& vp) {
    FontScope strong(FontFace::Strong, 16);
    ui::label("UTC :");
    // No blocks here: all three scopes live until the function returns.
    FontScope mono(FontFace::MonospaceStrong, 22);
    ui::label_colored(IM_COL32(0, 230, 118, 255), "12:34:56");
    FontScope small(FontFace::Proportional, 10);
    const ViewportInfo& info = vp.info();
    // inner_rect may be empty; the size line appears only once it holds a value.
    if (info.inner_rect)
      ui::label("Fenêtre : " + std::to_string(static_cast<int>(info.inner_rect->width)) + " × " +
                std::to_string(static_cast<int>(info.inner_rect->height)));
  }
};
