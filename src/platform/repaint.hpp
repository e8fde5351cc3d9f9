#pragma once
// Repaint requests, as any thread may make them: the GUI toolkit implements
// this, non-GUI code and tests only hold it.
#include <chrono>
#include <functional>
#include <memory>

struct RepaintContext {
  virtual ~RepaintContext() = default;
  // A new frame as soon as possible.
  virtual void request_repaint() = 0;
  // A new frame once the delay has passed (or earlier, if something else asks).
  virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;
};

// The copyable handle that threads keep; it stays valid after the GUI has ended.
using RepaintHandle = std::shared_ptr<RepaintContext>;

// The plain callable the radio worker and the download thread take.
inline std::function<void()> repaint_callable(RepaintHandle handle) {
  return [handle = std::move(handle)] {
    if (handle) handle->request_repaint();
  };
}
