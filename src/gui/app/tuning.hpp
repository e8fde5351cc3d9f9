#pragma once
// The App operations through which the panels, the scope and the memory lists
// tune the radio. Each stamps last_local_change, which holds off the radio's
// echoes of the old state for 500 ms.
#include <cstdint>
#include <string>
#include <vector>

#include "comm/civ.hpp"
#include "gui/app/app.hpp"

// The frequency in MHz with six decimals: "14.074000".
std::string frequency_mhz_text(std::uint64_t hz);

// How far apart two frequencies are, in Hz.
std::uint64_t frequency_distance(std::uint64_t a, std::uint64_t b);

// Into 30 kHz .. the model's top; negative values (a step below zero) give 30 kHz.
std::uint64_t clamp_frequency(RadioModel model, std::int64_t hz);

// The link can take commands: connected, heard from, and a sender exists.
bool link_up(const App& app);

// The current state (frequency, its text, mode, filter, DATA) := the active VFO's.
void load_active_vfo(App& app);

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

// The memories' categories, each once, in byte order.
std::vector<std::string> memory_categories(const std::vector<Memory>& memories);
