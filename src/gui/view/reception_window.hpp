#pragma once
// The reception window's S-meter colour, apart from its drawing.
#include <imgui.h>

#include <cstdint>

// Green at 0 through yellow at half scale to red at the full scale (241).
ImU32 s_meter_color(std::uint8_t reading);
