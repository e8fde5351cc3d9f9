#pragma once
// The call launcher's window: the twenty slots, the selected slot's editor,
// the output device, the loop button and the loop's progress.
#include <functional>
#include <optional>
#include <string>

#include "gui/app/app.hpp"
#include "gui/app/keyer.hpp"
#include "platform/clock.hpp"
#include "platform/result.hpp"

class UiContext;

// What the window reaches outside the App; tests hand in their own.
struct KeyerWindowServices {
  KeyerSound& sound;
  // The file-open dialog for one MP3: the chosen path, none when cancelled.
  std::function<Result<std::optional<std::string>>()> pick_mp3;
  Instant now;
};

// The window's content, drawn from and into the App.
void keyer_window_frame(App& app, const KeyerWindowServices& services);
// The same with the system's sound, file dialog and clock.
void keyer_window_frame(App& app, UiContext& ui);
