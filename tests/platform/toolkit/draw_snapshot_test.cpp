// The comparison that decides whether a window is presented again: a frame
// drawn the same way is the same; any change a person could see is not.
#include "platform/toolkit/draw_snapshot.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "platform/toolkit/headless.hpp"

namespace {

// Each field feeds one draw call in differs, so changing one field changes one kind of draw data:
// colour, vertices, clip rectangle, texture or text.
struct Scene {
  ImU32 color = IM_COL32(200, 200, 200, 255);
  ImVec2 corner{10, 10};
  float clip_right = 300;
  ImTextureID texture = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(7));
  const char* text = "14.074.000";
};

class Snapshot : public testing::Test {
 protected:
  // Draws the scene in a frame and hands its draw data to the snapshot.
  bool differs(const Scene& s) {
    // Draws the scene into a 400×300 headless frame. The version callback returns the same version
    // for every texture id, so raising version stands for new pixels in any texture.
    imgui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 300));
      ImGui::Begin("scene", nullptr, ImGuiWindowFlags_NoDecoration);
      ImDrawList* draw = ImGui::GetWindowDrawList();
      draw->PushClipRect(ImVec2(0, 0), ImVec2(s.clip_right, 300));
      draw->AddRectFilled(s.corner, ImVec2(s.corner.x + 50, s.corner.y + 20), s.color, 4);
      draw->AddImage(s.texture, ImVec2(100, 100), ImVec2(200, 150));
      draw->PopClipRect();
      ImGui::TextUnformatted(s.text);
      ImGui::End();
    });
    return snapshot.differs(*imgui.draw_data(), [&](ImTextureID) { return version; });
  }

  HeadlessImGui imgui{Size{400, 300}};
  DrawSnapshot snapshot;
  std::uint64_t version = 1;
};

TEST_F(Snapshot, TheSameFrameAgainIsTheSame) {
  const Scene scene;
  EXPECT_TRUE(differs(scene)) << "nothing presented yet";
  EXPECT_FALSE(differs(scene));
  EXPECT_FALSE(differs(scene));
  // forget clears what was kept, so the next frame differs again, as the very first one did.
  snapshot.forget();
  EXPECT_TRUE(differs(scene));
  EXPECT_FALSE(differs(scene));
}

TEST_F(Snapshot, EveryVisibleChangeDiffers) {
  struct Case {
    const char* what;
    std::function<void(Scene&)> change;
  };
  const Case cases[] = {
      {"a colour", [](Scene& s) { s.color = IM_COL32(200, 200, 201, 255); }},
      {"a vertex", [](Scene& s) { s.corner.x += 1; }},
      {"a clip rectangle", [](Scene& s) { s.clip_right = 299; }},
      {"a texture", [](Scene& s) { s.texture = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(8)); }},
      {"a text of the same length", [](Scene& s) { s.text = "14.074.010"; }},
      {"a longer text", [](Scene& s) { s.text = "14.074.0000"; }},
  };
  for (const Case& c : cases) {
    Scene scene;
    // Drawn once so the snapshot holds the base scene. Each case then checks the change itself,
    // drawing the changed scene again, and going back to the base.
    differs(scene);
    ASSERT_FALSE(differs(scene));
    Scene changed = scene;
    c.change(changed);
    EXPECT_TRUE(differs(changed)) << c.what;
    EXPECT_FALSE(differs(changed)) << c.what << ", drawn again";
    EXPECT_TRUE(differs(scene)) << c.what << ", back as it was";
  }
}

TEST_F(Snapshot, NewPixelsInTheSameTextureDiffer) {
  const Scene scene;
  differs(scene);
  ASSERT_FALSE(differs(scene));
  ++version;
  EXPECT_TRUE(differs(scene));
  EXPECT_FALSE(differs(scene));
}

}  // namespace
