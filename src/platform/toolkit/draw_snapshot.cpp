/*
 * Serialises a frame's draw data into a byte buffer and compares it with the buffer kept from the
 * previous call. write appends raw bytes and put feeds each field through it, so two equal frames
 * give two equal buffers.
 */
#include "platform/toolkit/draw_snapshot.hpp"

#include <cstring>

// Appends n bytes at the end of next_; an n of zero returns early.
void DrawSnapshot::write(const void* p, std::size_t n) {
  if (n == 0) return;
  const std::size_t at = next_.size();
  next_.resize(at + n);
  std::memcpy(next_.data() + at, p, n);
}

bool DrawSnapshot::differs(const ImDrawData& data, const TextureVersion& version) {
  next_.clear();
  // Sized to the last frame, which the next one usually matches, so appending rarely reallocates.
  next_.reserve(last_.size());
  bool callback = false;
  put(data.Valid);
  put(data.DisplayPos);
  put(data.DisplaySize);
  put(data.FramebufferScale);
  put(data.CmdListsCount);
  for (int i = 0; i < data.CmdListsCount; ++i) {
    const ImDrawList& list = *data.CmdLists[i];
    put(list.VtxBuffer.Size);
    write(list.VtxBuffer.Data, static_cast<std::size_t>(list.VtxBuffer.Size) * sizeof(ImDrawVert));
    put(list.IdxBuffer.Size);
    write(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
    put(list.CmdBuffer.Size);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      put(cmd.ClipRect);
      put(cmd.TextureId);
      // Puts a zero when no version function is given.
      put(version ? version(cmd.TextureId) : std::uint64_t{0});
      put(cmd.VtxOffset);
      put(cmd.IdxOffset);
      put(cmd.ElemCount);
      callback |= cmd.UserCallback != nullptr;
    }
  }
  const bool same = valid_ && next_.size() == last_.size() && std::memcmp(next_.data(), last_.data(), next_.size()) == 0;
  // The swap keeps this frame's bytes for the next comparison and reuses the old buffer's
  // capacity.
  last_.swap(next_);
  // A callback draws what the buffers do not show: such a frame always differs.
  valid_ = !callback;
  return !same || callback;
}
