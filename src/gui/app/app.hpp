#pragma once
// The program's one state object. Only the GUI thread touches it; the radio
// worker, the proxy and the audio threads share only channel ends, the stop flag
// and the bridges' sample channels.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/civ.hpp"
#include "comm/radio_command.hpp"
#include "comm/radio_event.hpp"
#include "database/store.hpp"
#include "gui/app/radio_worker_thread.hpp"
#include "gui/app/resources.hpp"
#include "gui/scope/waterfall.hpp"
#include "platform/channel.hpp"
#include "platform/clock.hpp"

// Display theme; Light is the only light one.
enum class Theme : std::uint8_t { Dark = 0, MediumDark = 1, Colorful = 2, Light = 3 };

// CI-V mode codes as held in the App (4 is never held).
namespace mode_code {
inline constexpr std::uint8_t lsb = 0;
inline constexpr std::uint8_t usb = 1;
inline constexpr std::uint8_t am = 2;
inline constexpr std::uint8_t cw = 3;
inline constexpr std::uint8_t fm = 5;
}  // namespace mode_code

inline constexpr std::size_t keyer_slot_count = 20;

// One call launcher slot.
struct KeyerSlot {
  std::string label;
  std::string mp3_path;   // empty: a silent transmit phase
  float duration = 5.0f;  // seconds of each transmit phase
  float interval = 10.0f; // seconds of each listening phase
  bool data_mode = true;  // DATA keyed before PTT
};

enum class KeyerPhase : std::uint8_t { Starting = 0, Transmitting = 1, Listening = 2 };

enum class RightPanelTab : std::uint8_t { Bands = 0, Memories = 1, Eibi = 2 };

struct App {
  // --- Radio model, link settings, sound devices -----------------------------
  RadioModel selected_radio = RadioModel::Ic7300;
  Theme selected_theme = Theme::Dark;
  std::string port_name;
  std::uint32_t baud_rate = 115200;
  std::string audio_input_device;    // radio codec input (capture side of the receive monitor)
  std::string audio_output_device;   // radio codec output (playback side of the transmit injection)
  std::string audio_monitor_device;  // PC speakers
  std::string audio_mic_device;      // PC microphone
  bool rx_audio_monitor = false;

  // --- Current radio state: always that of the active VFO --------------------
  std::uint64_t frequency = 14'074'000;
  std::uint8_t mode = mode_code::usb;
  std::uint8_t filter = 1;
  bool is_data_mode = false;
  std::string frequency_text;  // MHz with six decimals
  std::uint64_t vfo_step = 10;

  // --- Levels and switches ---------------------------------------------------
  std::uint8_t af_gain = 60;
  std::uint8_t rf_gain = 255;
  std::uint8_t squelch = 0;
  std::uint8_t mic_gain = 128;
  std::uint8_t rf_power = 255;
  std::uint8_t comp_level = 128;
  std::uint8_t monitor_level = 128;
  std::uint8_t preamp = 0;
  bool attenuator = false;
  std::uint8_t agc = 2;
  bool tuner = false;
  bool noise_blanker = false;
  bool noise_reduction = false;
  std::uint8_t noise_blanker_level = 128;
  std::uint8_t noise_reduction_level = 128;
  bool tx_lock = false;
  std::uint8_t usb_rx_level = 128;
  std::uint8_t usb_tx_level = 128;

  // --- Both VFOs --------------------------------------------------------------
  std::uint8_t active_vfo = 0;  // 0 = A, any other value = B
  bool split_active = false;
  std::uint64_t frequency_a = 14'074'000;
  std::uint64_t frequency_b = 14'074'000;
  std::uint8_t mode_a = mode_code::usb;
  std::uint8_t mode_b = mode_code::usb;
  std::uint8_t filter_a = 1;
  std::uint8_t filter_b = 1;
  bool is_data_mode_a = false;
  bool is_data_mode_b = false;

  // --- Meters and transmit -----------------------------------------------------
  bool is_transmitting = false;
  // While a push-to-talk Space press holds the transmitter: the viewport that
  // took it ("root" for the strip), and whether that viewport had the focus.
  std::optional<std::string> push_to_talk_window;
  bool push_to_talk_focused = false;
  std::uint8_t meter_s = 0;
  std::uint8_t meter_po = 0;
  std::uint8_t meter_swr = 0;
  std::uint8_t meter_alc = 0;
  std::uint8_t meter_comp = 0;

  // --- Link ---------------------------------------------------------------------
  std::vector<std::string> serial_ports;
  bool connected = false;
  bool synced = false;
  std::optional<Sender<RadioCommand>> command_sender;
  std::optional<Receiver<RadioEvent>> event_receiver;
  std::shared_ptr<std::atomic<bool>> worker_stop_flag = std::make_shared<std::atomic<bool>>(false);
  RadioWorkerThread radio_worker_thread;  // the running worker; dropped before the channel ends
  unsigned reconnect_attempts = 0;
  std::optional<Instant> reconnect_deadline;
  std::string status_text = "Prêt (memories.db actif)";
  Instant last_frequency_send{};
  std::uint64_t last_sent_frequency = 0;
  Instant last_local_change{};
  std::string proxy_port_name;  // empty: no proxy

  // --- Audio ------------------------------------------------------------------
  std::vector<std::string> input_device_labels;
  std::vector<std::string> output_device_labels;
  std::unique_ptr<AudioBridge> rx_monitor_bridge;
  std::unique_ptr<AudioBridge> tx_injection_bridge;

  // --- Scope and waterfall ------------------------------------------------------
  bool scope_show_window = false;
  bool scope_enabled = false;
  std::uint32_t scope_span = 50'000;  // full width, Hz
  WaterfallState waterfall;            // scope_waterfall_width/height/offset/gain/palette and the picture
  std::optional<WaterfallTexture> waterfall_texture;
  bool scope_hovered = false;
  float scope_hover_fraction = 0;

  // --- Call launcher ------------------------------------------------------------
  std::array<KeyerSlot, keyer_slot_count> keyer_slots;
  std::string keyer_chosen_device = "Sélection automatique";
  KeyerPhase keyer_phase = KeyerPhase::Starting;
  Instant keyer_phase_start{};
  std::chrono::nanoseconds keyer_phase_length{0};
  std::unique_ptr<KeyerPlayback> keyer_player;
  std::string keyer_route_status;
  std::optional<std::string> keyer_warning;
  std::size_t keyer_selected_slot = 0;
  bool keyer_running = false;
  bool keyer_window_visible = false;

  // --- Windows: show flags ------------------------------------------------------
  bool show_vfo_window = true;
  bool show_mid_window = true;
  bool show_right_window = true;
  bool show_keyer_window = false;  // mirrors keyer_window_visible
  bool show_clock_window = false;
  bool show_menu_window = false;
  bool show_config_window = false;
  bool show_gains_window = false;
  bool show_mem_manager_window = false;
  bool show_csv_window = false;
  bool show_wiki_window = false;

  // --- Windows: the OS window exists --------------------------------------------
  bool wiki_window_open = false;
  bool config_window_open = false;
  bool mem_manager_window_open = false;
  bool csv_window_open = false;
  bool keyer_window_open = false;
  bool menu_window_open = false;
  bool vfo_window_open = false;
  bool mid_window_open = false;
  bool right_window_open = false;
  bool scope_window_open = false;
  bool clock_window_open = false;

  // --- Windows: inner size and outer position (logical pixels) ------------------
  float vfo_window_width = 280, vfo_window_height = 420, vfo_window_x = 100, vfo_window_y = 100;
  float mid_window_width = 280, mid_window_height = 420, mid_window_x = 400, mid_window_y = 100;
  float right_window_width = 280, right_window_height = 420, right_window_x = 700, right_window_y = 100;
  float scope_window_width = 600, scope_window_height = 360, scope_window_x = 200, scope_window_y = 550;
  float keyer_window_width = 550, keyer_window_height = 420, keyer_window_x = 300, keyer_window_y = 300;
  float clock_window_width = 220, clock_window_height = 120, clock_window_x = 500, clock_window_y = 300;
  float menu_window_width = 260, menu_window_height = 450, menu_window_x = 200, menu_window_y = 200;
  float mem_window_width = 650, mem_window_height = 500, mem_window_x = 300, mem_window_y = 200;
  float config_window_width = 380, config_window_height = 480, config_window_x = 300, config_window_y = 200;
  float wiki_window_width = 540, wiki_window_height = 420, wiki_window_x = 300, wiki_window_y = 200;
  float csv_window_width = 420, csv_window_height = 360, csv_window_x = 300, csv_window_y = 200;

  // --- Windows: focus and panel interaction ---------------------------------------
  std::optional<std::string> focused_window;
  std::optional<std::string> last_focused_window;
  bool vfo_panel_hovered = false;
  float knob_angle = 0;
  float knob_drag_accumulator = 0;
  RightPanelTab right_panel_tab = RightPanelTab::Bands;

  // --- Database views -----------------------------------------------------------
  std::vector<Memory> memory_list;
  std::string eibi_search_text;
  std::vector<EibiStation> eibi_search_results;
  std::vector<EibiStation> eibi_near_stations;
  std::optional<Receiver<std::string>> eibi_status_receiver;
  std::string eibi_download_status;  // the latest text of the last download, not saved
  // The settings could not be read at start: this run holds defaults, which
  // must not be written over what is stored.
  bool settings_unreadable = false;

  // --- Memory manager form --------------------------------------------------------
  std::optional<std::int32_t> form_editing_id;
  std::string form_category = "📻 RADIODIFFUSION (SWL)";
  std::string form_name;
  std::string form_frequency_text;
  std::uint8_t form_mode = mode_code::am;
  bool form_is_data = false;
  std::uint8_t form_filter = 1;
  std::uint8_t form_preamp = 0;
  std::optional<bool> category_expand_request;

  // --- CSV window and mini-wiki -----------------------------------------------------
  std::string settings_csv_path = "settings_backup.csv";
  std::string memories_csv_path = "memories_backup.csv";
  std::string eibi_csv_path = "eibi_backup.csv";
  std::string csv_status = "En attente...";
  std::string wiki_text;
};

// The four geometry fields of each window that keeps its size and position,
// in the order the settings store them.
struct WindowGeometryFields {
  std::string_view geometry_prefix;  // as in floating_window_table
  float App::*width;
  float App::*height;
  float App::*x;
  float App::*y;
};

inline constexpr std::array<WindowGeometryFields, 11> window_geometry_fields = {{
    {"vfo_window_", &App::vfo_window_width, &App::vfo_window_height, &App::vfo_window_x, &App::vfo_window_y},
    {"mid_window_", &App::mid_window_width, &App::mid_window_height, &App::mid_window_x, &App::mid_window_y},
    {"right_window_", &App::right_window_width, &App::right_window_height, &App::right_window_x,
     &App::right_window_y},
    {"scope_window_", &App::scope_window_width, &App::scope_window_height, &App::scope_window_x,
     &App::scope_window_y},
    {"keyer_window_", &App::keyer_window_width, &App::keyer_window_height, &App::keyer_window_x,
     &App::keyer_window_y},
    {"clock_window_", &App::clock_window_width, &App::clock_window_height, &App::clock_window_x,
     &App::clock_window_y},
    {"menu_window_", &App::menu_window_width, &App::menu_window_height, &App::menu_window_x, &App::menu_window_y},
    {"mem_window_", &App::mem_window_width, &App::mem_window_height, &App::mem_window_x, &App::mem_window_y},
    {"config_window_", &App::config_window_width, &App::config_window_height, &App::config_window_x,
     &App::config_window_y},
    {"wiki_window_", &App::wiki_window_width, &App::wiki_window_height, &App::wiki_window_x, &App::wiki_window_y},
    {"csv_window_", &App::csv_window_width, &App::csv_window_height, &App::csv_window_x, &App::csv_window_y},
}};

// Builds the App from the working directory's database, history file and
// "info.txt". Never fails: whatever cannot be read takes its default.
App build_app();

// Writes all settings keys in one transaction, then "waterfall_history.bin".
// Failures are silent.
void save_settings(const App& app);

// The exit hook: closes the link (a transmitting radio goes back to receive
// before the worker stops), then saves every setting.
void on_exit(App& app);

// Brings stored window sizes and positions that no window could take back into
// range: sizes at most max_viewport_side, positions within ± that, a value that
// is not a number to the window's default. True when something changed.
bool clamp_window_geometry(App& app);

// Raises stored window sizes below their start-up minimum and stores the 22
// size keys when any changed. True when something was corrected.
bool correct_window_sizes(App& app);
