#pragma once
// The App operations through which the panels, the scope and the memory lists
// tune the radio: the frequency, the two VFOs, mode, filter and DATA, and the
// stepping of the wheel and the arrow keys. Each stamps last_local_change,
// which holds off the radio's echoes of the old state for 500 ms, and sends
// its commands only while the link is up.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/civ.hpp"
#include "gui/app/app.hpp"
#include "platform/toolkit/viewport.hpp"

// The frequency in MHz with six decimals: "14.074000".
std::string frequency_mhz_text(std::uint64_t hz);
// The current frequency's.
std::string frequency_text(const App& app);

// How far apart two frequencies are, in Hz.
std::uint64_t frequency_distance(std::uint64_t a, std::uint64_t b);

// Into 30 kHz .. the model's top; negative values (a step below zero) give 30 kHz.
std::uint64_t clamp_frequency(RadioModel model, std::int64_t hz);

// Both EiBi lists for the given frequency.
void refresh_eibi(App& app, std::uint64_t hz);

// A new frequency for the active VFO, clamped; the frame's throttle sends it.
// Nothing at all happens when the clamped value is the current one.
void set_frequency(App& app, std::int64_t hz);
// Frequency (clamped) and mode, sent at once with the DATA flag when the link is up.
void tune_to(App& app, std::uint64_t hz, std::uint8_t mode);
// A stored memory into the active VFO, unclamped, sent at once when the link is up.
void recall_memory(App& app, std::uint64_t hz, std::uint8_t mode, bool is_data, std::uint8_t filter,
                   std::uint8_t preamp);

// --- The two VFOs ----------------------------------------------------------------

// VFO 0 (A) or 1 (B) becomes the active one; its frequency reaches the radio
// through the frame's throttle.
void select_vfo(App& app, std::uint8_t vfo);
// The other VFO becomes the active one.
void swap_vfo(App& app);
// The active VFO's state into the other one.
void copy_vfo(App& app);
void toggle_split(App& app);
// The active VFO's mode, sent with its filter and DATA flag.
void choose_mode(App& app, std::uint8_t mode);
// The active VFO's filter, sent with its mode and DATA flag.
void choose_filter(App& app, std::uint8_t filter);
void toggle_data_mode(App& app);

// --- Stepping ---------------------------------------------------------------------

inline constexpr std::array<std::uint64_t, 7> tuning_steps = {1, 10, 100, 1000, 10'000, 100'000, 1'000'000};

// One step up or down from the current frequency, through set_frequency.
void step_frequency(App& app, bool up, std::uint64_t step);
// In a frame whose wheel turned, one step whatever the amount: up away from
// the operator.
void step_with_wheel(App& app, float wheel_delta, std::uint64_t step);
// The arrow keys of a frame: Left a larger vfo_step, Right a smaller one
// (from the step the frame started with), then Up and Down one step of it.
// Several presses of a key in one frame count once; a step that is not one
// of tuning_steps is used but never changed.
void step_with_arrow_keys(App& app, const ViewportInput& input);

// The memories' categories, each once, in byte order.
std::vector<std::string> memory_categories(const std::vector<Memory>& memories);
