/*
 * Runs a private ImGui context with no window or renderer, so UI code can be driven frame by frame
 * and its draw data read. Each method makes this context current first; the constructor and
 * draw_data then put the caller's context back. Font builds happen in begin_frame, before
 * NewFrame, because FontBook must not build during a frame.
 */
#include "platform/toolkit/headless.hpp"

#include <cfloat>

#include "platform/toolkit/emoji_text.hpp"
#include "platform/toolkit/typed_text.hpp"

HeadlessImGui::HeadlessImGui(Size display) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // No ini or log file is read or written.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(display.width, display.height);
  // A fixed 1/60 s step makes frame timing repeatable.
  io.DeltaTime = 1.0f / 60.0f;
  fonts_ = std::make_unique<FontBook>(*io.Fonts);
  set_font_book(fonts_.get());
  // Builds the default font now, because ImGui needs a built atlas before the first NewFrame.
  fonts_->build();
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
  if (previous) ImGui::SetCurrentContext(previous);
}

HeadlessImGui::~HeadlessImGui() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::DestroyContext(context_);  // leaves no current context when it was current
  // Restores the previous context only when it was a different one.
  if (previous && previous != context_) ImGui::SetCurrentContext(previous);
}

void HeadlessImGui::begin_frame() {
  ImGui::SetCurrentContext(context_);
  trim_emoji_text_cache();
  if (fonts_->needs_build()) {
    fonts_->build();
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
  }
  ImGui::NewFrame();
}

void HeadlessImGui::end_frame() {
  ImGui::SetCurrentContext(context_);
  ImGui::Render();
}

void HeadlessImGui::set_pointer(std::optional<Point> position, bool primary_down) {
  ImGuiIO& io = this->io();
  // -FLT_MAX places the pointer nowhere, so nothing is hovered.
  io.MousePos = position ? ImVec2(position->x, position->y) : ImVec2(-FLT_MAX, -FLT_MAX);
  io.MouseDown[0] = primary_down;
}

void HeadlessImGui::type(std::string_view utf8) { add_typed_text(io(), utf8); }

ImGuiIO& HeadlessImGui::io() {
  ImGui::SetCurrentContext(context_);
  return ImGui::GetIO();
}

const ImDrawData* HeadlessImGui::draw_data() const {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  const ImDrawData* data = ImGui::GetDrawData();
  // The data stays owned by the context and changes at its next end_frame.
  ImGui::SetCurrentContext(previous);
  return data;
}
