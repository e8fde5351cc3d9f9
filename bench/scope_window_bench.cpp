// One frame of the scope window's content on a headless ImGui context: the
// spectrum of a 475- or 689-point line, the 475 × 100 (or 689 × 100) waterfall
// handed to the toolkit, the controls. A new line arrives before every frame,
// so each frame also copies the image out as the texture upload does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "gui/app/app.hpp"
#include "gui/app/strip_contents.hpp"
#include "gui/app/window_contents.hpp"
#include "platform/toolkit/headless.hpp"
#include "platform/toolkit/panels.hpp"
#include "platform/toolkit/ui_context.hpp"

namespace {

// Takes the uploads as a renderer would: one copy of the pixels.
class BenchUi final : public UiContext {
 public:
  const ViewportInfo& info() const override { return info_; }
  const ViewportInput& input() const override { return input_; }
  void show_viewport(std::string_view, const ViewportOptions&, const ViewportContent&) override {}
  void focus_viewport(std::string_view) override {}
  void open_url(std::string) override {}
  RepaintHandle repaint_handle() override { return nullptr; }
  void request_repaint() override {}
  void request_repaint_after(std::chrono::milliseconds) override {}
  TextureId create_texture(const ColorImage& image) override {
    replace_texture(nullptr, image);
    return reinterpret_cast<TextureId>(static_cast<std::intptr_t>(2));
  }
  void replace_texture(TextureId, const ColorImage& image) override {
    pixels_.resize(image.rgba.size());
    std::memcpy(pixels_.data(), image.rgba.data(), image.rgba.size());
    benchmark::DoNotOptimize(pixels_.data());
  }
  void free_texture(TextureId) override {}

 private:
  ViewportInfo info_;
  ViewportInput input_;
  std::vector<std::uint8_t> pixels_;
};

std::vector<std::uint8_t> sweep(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> line(n);
  for (std::size_t i = 0; i < n; ++i) line[i] = static_cast<std::uint8_t>((i * 37 + seed * 11) % 161);
  return line;
}

void BM_ScopeWindowFrame(benchmark::State& state) {
  const auto points = static_cast<std::size_t>(state.range(0));
  HeadlessImGui imgui(Size{604, 390});
  App app;
  app.waterfall.scope_waterfall_width = static_cast<std::uint32_t>(points);
  reset_waterfall_picture(app.waterfall);
  for (unsigned i = 0; i < app.waterfall.scope_waterfall_height; ++i) apply_scope_line(app.waterfall, sweep(points, i));
  BenchUi ui;
  auto frame = [&] {
    imgui.frame([&] {
      apply_theme(app);
      central_panel(default_panel_frame(), [&] { scope_window_content(app, ui); });
    });
  };
  for (int i = 0; i < 3; ++i) frame();  // fonts built, layout settled
  unsigned seed = 0;
  for (auto _ : state) {
    apply_scope_line(app.waterfall, sweep(points, ++seed));
    frame();
    benchmark::DoNotOptimize(imgui.draw_data());
  }
  state.counters["vertices"] = imgui.draw_data()->TotalVtxCount;
}
BENCHMARK(BM_ScopeWindowFrame)->Arg(475)->Arg(689)->Unit(benchmark::kMicrosecond);

}  // namespace
