#pragma once
// The scope window's tables and tuning rules, apart from its drawing. Both
// pictures stand for scope_span hertz around the current frequency: their
// middle is `frequency`, their full width the span.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "gui/app/app.hpp"
#include "gui/app/waterfall.hpp"

class UiContext;

struct SpanChoice {
  std::uint32_t span;  // full width, Hz
  std::string_view label;
};
inline constexpr std::array<SpanChoice, 8> span_choices = {{
    {5'000, "±2.5 kHz"},
    {10'000, "±5.0 kHz"},
    {20'000, "±10 kHz"},
    {50'000, "±25 kHz"},
    {100'000, "±50 kHz"},
    {200'000, "±100 kHz"},
    {500'000, "±250 kHz"},
    {1'000'000, "±500 kHz"},
}};

// The closed text of the span box; a span outside the table reads in whole
// kilohertz of its half ("±3 kHz" for 7000).
std::string span_label(std::uint32_t span);

// The palette box's text; every value beyond the table is grey.
std::string_view palette_name(std::uint8_t palette);

// The tuning quantum: 100 Hz up to a 50 kHz span, 1 kHz above.
std::uint64_t tuning_quantum(std::uint32_t span);

// The frequency at a fraction of the width, rounded to the quantum (half away
// from zero). Below the left edge of the band it is negative.
double frequency_at(std::uint64_t frequency, std::uint32_t span, float fraction);
// As the pointer's label writes it, in MHz: 4 decimals up to a 50 kHz span,
// 3 above ("14.0745").
std::string frequency_at_text(std::uint64_t frequency, std::uint32_t span, float fraction);
// What a click there hands to set_frequency: negative values become 0, which
// set_frequency raises to the band's bottom.
std::uint64_t tuned_frequency(std::uint64_t frequency, std::uint32_t span, float fraction);

// The spectrum segment between two neighbouring levels: green for weak
// signals, through yellow to orange-red for strong ones.
Rgba spectrum_segment_color(std::uint8_t left, std::uint8_t right);

// The window's content, and its wrapper's wheel and arrow-key handling.
void scope_window_content(App& app, UiContext& ui);
void scope_window_input(App& app, UiContext& ui);

// Hands the waterfall image to the toolkit when it changed since the last
// upload: created on the first call, replaced afterwards; clears the dirty flag.
void upload_waterfall(App& app, UiContext& ui);
