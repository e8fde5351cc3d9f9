#pragma once
// What a window last presented, as a flat copy of its ImGui draw data: a frame
// whose draw data is the same (vertices, indices, commands, textures, clip
// rectangles, display) would put the same pixels on the screen, so its GL
// render and swap can be skipped. On software GL that render is the cost of
// a frame, not the ImGui frame before it.
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <vector>

class DrawSnapshot {
 public:
  // The version of a texture's pixels: a texture whose pixels change makes
  // the commands that draw it differ, though its identifier stays.
  using TextureVersion = std::function<std::uint64_t(ImTextureID)>;

  // Takes this frame's draw data and returns true when it differs from the
  // last one taken (always for the first). The copy is kept for the next call.
  bool differs(const ImDrawData& data, const TextureVersion& version = {});
  // The next call differs whatever it is given.
  void forget() { valid_ = false; }

 private:
  void write(const void* p, std::size_t n);
  template <class T>
  void put(const T& v) {
    write(&v, sizeof v);
  }

  std::vector<unsigned char> last_;
  std::vector<unsigned char> next_;
  bool valid_ = false;
};
