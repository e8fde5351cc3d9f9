#pragma once
// The bands, memories and EiBi window's tables and rules, apart from its
// drawing, and the seams its tests use.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "comm/civ.hpp"
#include "gui/app/app.hpp"

class UiContext;

struct BandRange {
  std::uint64_t low, high;  // Hz, both ends included
};

// The VHF/UHF/SHF bands exist only on the IC-705, IC-9700 and IC-7100.
bool has_vhf_uhf(RadioModel model);

// True when the frequency lies in one of the bands that star the bands tab.
bool in_band_limits(RadioModel model, std::uint64_t hz);

enum class BandGroup : std::uint8_t { HfRow1, HfRow2, VhfUhf, Cb, Broadcast };

struct BandButton {
  BandGroup group;
  std::string_view label;
  BandRange range;
  std::uint64_t tune_hz;
  std::uint8_t mode;
};

inline constexpr std::array<BandButton, 18> band_buttons = {{
    {BandGroup::HfRow1, "160m", {1'800'000, 2'000'000}, 1'840'000, mode_code::lsb},
    {BandGroup::HfRow1, "80m", {3'500'000, 3'800'000}, 3'650'000, mode_code::lsb},
    {BandGroup::HfRow1, "40m", {7'000'000, 7'200'000}, 7'100'000, mode_code::lsb},
    {BandGroup::HfRow1, "30m", {10'100'000, 10'150'000}, 10'100'000, mode_code::cw},
    {BandGroup::HfRow1, "20m", {14'000'000, 14'350'000}, 14'200'000, mode_code::usb},
    {BandGroup::HfRow2, "17m", {18'068'000, 18'168'000}, 18'100'000, mode_code::usb},
    {BandGroup::HfRow2, "15m", {21'000'000, 21'450'000}, 21'200'000, mode_code::usb},
    {BandGroup::HfRow2, "12m", {24'890'000, 24'990'000}, 24'900'000, mode_code::usb},
    {BandGroup::HfRow2, "10m", {28'000'000, 29'700'000}, 28'500'000, mode_code::usb},
    {BandGroup::HfRow2, "6m", {50'000'000, 52'000'000}, 50'100'000, mode_code::usb},
    {BandGroup::VhfUhf, "2m VHF", {144'000'000, 146'000'000}, 145'500'000, mode_code::fm},
    {BandGroup::VhfUhf, "70cm UHF", {430'000'000, 440'000'000}, 433'500'000, mode_code::fm},
    {BandGroup::VhfUhf, "23cm SHF", {1'240'000'000, 1'300'000'000}, 1'296'000'000, mode_code::fm},
    {BandGroup::Cb, "CB C19", {26'960'000, 27'410'000}, 27'185'000, mode_code::am},
    {BandGroup::Cb, "SSTV", {27'650'000, 27'750'000}, 27'700'000, mode_code::usb},
    {BandGroup::Cb, "11m DX", {27'553'000, 27'557'000}, 27'555'000, mode_code::usb},
    {BandGroup::Broadcast, "45m", {6'500'000, 6'700'000}, 6'660'000, mode_code::lsb},
    {BandGroup::Broadcast, "88m", {3'200'000, 3'500'000}, 3'420'000, mode_code::lsb},
}};

inline bool band_lit(const BandButton& b, std::uint64_t hz) { return hz >= b.range.low && hz <= b.range.high; }

// "BANDES ★" inside a band, "BANDES " outside.
std::string bands_tab_label(RadioModel model, std::uint64_t hz);

// The UTC time of day as hours × 100 + minutes; before 1970 counts as 0.
unsigned utc_hhmm(std::int64_t unix_seconds);

// Whether a schedule row's time text ("2300-0100") covers the time of day
// hhmm. Anything but two parts around one "-" is never on the air; a part
// that is not a plain decimal number (an optional "+") reads as 0.
bool eibi_on_air(std::string_view time, unsigned hhmm);

// The window's content at a given wall-clock time (seconds since 1970).
void bands_panel(App& app, UiContext& ui, std::int64_t unix_seconds);
