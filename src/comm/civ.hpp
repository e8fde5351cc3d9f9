#pragma once
// CI-V frame codec: frame layout, addresses and the value encodings shared by
// the radio worker, the reply parser and the proxy emulator. Pure functions.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

inline constexpr std::uint8_t civ_preamble = 0xFE;
inline constexpr std::uint8_t civ_end = 0xFD;
inline constexpr std::uint8_t civ_controller = 0xE0;
inline constexpr std::uint8_t civ_broadcast = 0x00;
inline constexpr std::uint8_t civ_ok = 0xFB;

enum class RadioModel : std::uint8_t { Ic7300 = 0, Ic705 = 1, Ic9700 = 2, Ic7100 = 3, Ic7610 = 4 };
inline constexpr int radio_model_count = 5;

// Indexed by RadioModel.
inline constexpr std::array<std::uint8_t, radio_model_count> civ_address_table = {0x94, 0xA4, 0xA2, 0x88, 0x98};
inline constexpr std::array<std::string_view, radio_model_count> radio_model_texts = {"IC-7300", "IC-705", "IC-9700",
                                                                                       "IC-7100", "IC-7610"};

constexpr std::uint8_t civ_address(RadioModel m) { return civ_address_table[static_cast<std::size_t>(m)]; }
constexpr std::string_view radio_model_text(RadioModel m) { return radio_model_texts[static_cast<std::size_t>(m)]; }
std::optional<RadioModel> radio_model_from_text(std::string_view text);

inline constexpr std::uint64_t min_frequency_hz = 30'000;
inline constexpr std::uint64_t hf_top_frequency_hz = 74'800'000;
inline constexpr std::uint64_t vhf_top_frequency_hz = 1'300'000'000;
// Highest frequency of the model: 74.8 MHz for the HF-only IC-7300 and IC-7610,
// 1.3 GHz for the others.
std::uint64_t max_frequency(RadioModel m);
// The same, known only from the radio's CI-V address (what the worker has).
std::uint64_t max_frequency_for_civ_address(std::uint8_t address);

// FE FE address E0 command [sub-command] data... FD
std::vector<std::uint8_t> build_civ_frame(std::uint8_t address, std::uint8_t command,
                                          std::optional<std::uint8_t> sub_command,
                                          std::span<const std::uint8_t> data = {});

std::uint8_t bcd_byte(unsigned value_0_99);
unsigned bcd_value(std::uint8_t byte);  // nibbles taken at face value: 0A is 10, FF is 165

std::array<std::uint8_t, 5> encode_bcd_frequency(std::uint64_t hertz);
std::uint64_t decode_bcd_frequency(std::span<const std::uint8_t, 5> bytes);
std::array<std::uint8_t, 2> encode_level(std::uint8_t value);
// At least two bytes, big-endian BCD, clamped to 255.
std::uint8_t parse_bcd_level(std::span<const std::uint8_t> bytes);

// Scope span: the program keeps the full width, the radio speaks of the half.
std::uint32_t scope_half_span_for(std::uint32_t span);
std::array<std::uint8_t, 5> encode_scope_half_span(std::uint32_t span);
// From bytes 1, 2 and 3 of the five-byte half-span field; nothing outside the table.
std::optional<std::uint32_t> scope_span_from_half_span_bytes(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);
