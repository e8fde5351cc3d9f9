#pragma once
// The App operations of the radio's other settings, as the reception, gains
// and scope windows and the VFO window's transmit buttons change them. Each
// stamps last_local_change first; the receive chain's switches send while
// the link is up, the levels and the scope's settings as soon as the port
// is open.
#include <cstdint>

#include "gui/app/app.hpp"

// The VFO window's transmit button: PTT toggled, sent while the link is up.
void toggle_transmit(App& app);
// Only changes how the Space bar keys; nothing is sent.
void toggle_tx_lock(App& app);

void choose_preamp(App& app, std::uint8_t preamp);
void choose_agc(App& app, std::uint8_t agc);
void toggle_noise_blanker(App& app);
void toggle_noise_reduction(App& app);
void toggle_attenuator(App& app);
void toggle_tuner(App& app);

// The levels of the gains window, in its order.
enum class Level : std::uint8_t {
  AfGain,
  RfGain,
  Squelch,
  NoiseBlankerLevel,
  NoiseReductionLevel,
  MicGain,
  CompLevel,
  MonitorLevel,
  RfPower,
  UsbRxLevel,
  UsbTxLevel,
};
// The field that holds a level.
std::uint8_t& level_field(App& app, Level level);
// After a level's field changed: the radio's reports of the old level wait
// 500 ms, and the new one goes out.
void level_changed(App& app, Level level);

// The radio's scope stream on or off.
void toggle_scope_stream(App& app);
// A new span (full width, Hz); the same one changes nothing.
void choose_scope_span(App& app, std::uint32_t span);
