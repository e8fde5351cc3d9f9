#pragma once
// The App's frame: what the toolkit runs once per frame of the main strip,
// and the pieces of it that are the frame's own (pacing, the strip's focus
// and close request, the Space bar, raising the floating windows).
#include <mutex>
#include <optional>

#include "gui/app/app.hpp"
#include "gui/app/floating_windows.hpp"
#include "platform/clock.hpp"
#include "platform/toolkit/ui_context.hpp"

// Keeps frames about 16 ms apart with one stamp for the whole process: a call
// within 1 ms of the stamp does nothing, one 1 to 16 ms after it sleeps the
// rest of the 16 ms, a later one only moves the stamp. Only the first call of
// a frame paces: the windows drawn later in the same frame call it too, and
// must not each sleep again, or the frame rate falls with every window shown.
class FramePacer {
 public:
  explicit FramePacer(Clock& clock) : clock_(&clock) {}
  // A new frame: its first pace() applies the rule above.
  void start_frame();
  // The first call since start_frame() paces; the later ones return at once.
  void pace();
  // Tests drive the process-wide pacer on a clock of their own; the stamp
  // starts again at the next call.
  void use_clock(Clock& clock);

 private:
  std::mutex mutex_;
  Clock* clock_;
  std::optional<Instant> stamp_;
  bool paced_ = false;  // this frame's pacing is done
};

// The process-wide pacer, on the system clock.
FramePacer& frame_pacer();
inline void pace_frame() { frame_pacer().pace(); }

// The whole frame, in order, with what the windows draw.
void update_frame(App& app, UiContext& ui, const WindowContents& contents);

// focused_window := "root" when the strip has the keyboard focus, else none.
void note_strip_focus(App& app, const ViewportInfo& strip);

// Transmit on the Space bar in the strip (space_bar_in_viewport), after a
// push-to-talk press taken by a viewport that has since lost the focus ends.
void space_bar_transmit(App& app, UiContext& ui);

// When the focus has just come to the strip, every shown floating window is
// brought to the front once, then the strip itself.
void raise_floating_windows(App& app, UiContext& ui);
