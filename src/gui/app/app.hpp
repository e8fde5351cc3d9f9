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
#include "gui/app/window_registry.hpp"
#include "gui/app/waterfall.hpp"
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

// One VFO's radio state.
struct VfoState {
  std::uint64_t frequency = 14'074'000;
  std::uint8_t mode = mode_code::usb;
  std::uint8_t filter = 1;
  bool is_data_mode = false;
};

// The memory manager's form and its list's one-shot request.
struct MemoryForm {
  std::optional<std::int32_t> form_editing_id;  // absent: a new memory
  std::string form_category = "📻 RADIODIFFUSION (SWL)";
  std::string form_name;
  std::string form_frequency_text;  // MHz
  std::uint8_t form_mode = mode_code::am;
  bool form_is_data = false;
  std::uint8_t form_filter = 1;
  std::uint8_t form_preamp = 0;
  std::optional<bool> category_expand_request;  // open or close every category, in one frame
};

enum class KeyerPhase : std::uint8_t { Starting = 0, Transmitting = 1, Listening = 2 };

// The radio link as the GUI thread holds it: the channel ends, the worker,
// the reconnect after a power-on, the status text, and the timing of what was
// sent and of the last local change (the echo hold-off).
struct LinkState {
  bool connected = false;  // the port is open and the radio worker runs
  bool synced = false;     // the radio has answered since the connection
  std::optional<Sender<RadioCommand>> command_sender;
  std::optional<Receiver<RadioEvent>> event_receiver;
  std::shared_ptr<std::atomic<bool>> worker_stop_flag = std::make_shared<std::atomic<bool>>(false);
  RadioWorkerThread radio_worker_thread;  // the running worker; dropped before the channel ends
  // The last link ended with the radio perhaps still transmitting (its
  // closing transmit-off may have been lost): handed to the next worker.
  bool radio_may_be_keyed = false;
  unsigned reconnect_attempts = 0;
  std::optional<Instant> reconnect_deadline;
  std::string status_text = "Prêt (memories.db actif)";
  Instant last_frequency_send{};
  std::uint64_t last_sent_frequency = 0;
  Instant last_local_change{};
};

// The sound device labels the settings window offers, and the two running
// audio bridges.
struct AudioState {
  std::vector<std::string> input_device_labels;
  std::vector<std::string> output_device_labels;
  // The settings window's first listing has re-scanned the devices; later
  // ones while both lists stay empty read the kept devices.
  bool sound_devices_rescanned_for_lists = false;
  std::unique_ptr<AudioBridge> rx_monitor_bridge;
  std::unique_ptr<AudioBridge> tx_injection_bridge;
};

// The call launcher: its twenty slots, its output device and the beacon loop.
struct KeyerState {
  std::array<KeyerSlot, keyer_slot_count> keyer_slots;
  std::string keyer_chosen_device = "Sélection automatique";
  KeyerPhase keyer_phase = KeyerPhase::Starting;
  Instant keyer_phase_start{};
  std::chrono::nanoseconds keyer_phase_length{0};
  std::unique_ptr<KeyerPlayback> keyer_player;
  std::string keyer_route_status;
  std::optional<std::string> keyer_warning;
  std::size_t keyer_selected_slot = 0;  // not saved
  bool keyer_running = false;
};

enum class RightPanelTab : std::uint8_t { Bands = 0, Memories = 1, Eibi = 2 };

struct App {
  // The clock every timing of the App reads (stamps, hold-off, throttle,
  // reconnect, the link's waits, the call launcher), handed to the radio
  // worker too; tests put a FakeClock here.
  Clock* clock = &system_clock();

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

  // --- Both VFOs, each kept once: the active one is the radio's current state
  std::array<VfoState, 2> vfos;  // A, B
  std::uint8_t active_vfo = 0;   // 0 = A, any other value = B (kept as read)
  bool split_active = false;
  std::uint64_t vfo_step = 10;
  VfoState& vfo() { return vfos[active_vfo != 0 ? 1 : 0]; }
  const VfoState& vfo() const { return vfos[active_vfo != 0 ? 1 : 0]; }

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
  std::string proxy_port_name;  // empty: no proxy
  LinkState link;

  // --- Audio ------------------------------------------------------------------
  AudioState audio;

  // --- Scope and waterfall ------------------------------------------------------
  bool scope_enabled = false;
  std::uint32_t scope_span = 50'000;  // full width, Hz
  WaterfallState waterfall;            // scope_waterfall_width/height/offset/gain/palette and the picture
  std::optional<WaterfallTexture> waterfall_texture;
  bool scope_hovered = false;
  float scope_hover_fraction = 0;

  // --- Call launcher ------------------------------------------------------------
  KeyerState keyer;

  // --- Windows: shown, open, size and place of each row of floating_window_table
  WindowRegistry windows;
  // The call launcher's stored show flag: the first frame opens the window
  // by it, afterwards it mirrors the live flag of the registry.
  bool show_keyer_window = false;
  // Windows with no stored place at start: the first frame lays those shown
  // apart on the screen (rows of floating_window_table).
  WindowRowFlags windows_to_lay_out{};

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

  // --- Memory manager ---------------------------------------------------------------
  MemoryForm memory_form;

  // --- CSV window and mini-wiki -----------------------------------------------------
  std::string settings_csv_path = "settings_backup.csv";
  std::string memories_csv_path = "memories_backup.csv";
  std::string eibi_csv_path = "eibi_backup.csv";
  std::string csv_status = "En attente...";
  std::string wiki_text;
};

// Builds the App from the working directory's database, history file and
// "info.txt". Never fails: whatever cannot be read takes its default. Its
// stamps come from `clock`, which the App keeps reading. Under another
// program's lock on the database the start waits one busy time-out in all
// (on that clock), then goes on with what it read and says so in status_text.
App build_app(Clock& clock = system_clock());

// status_text after a start that met a lock it could not wait out.
inline constexpr const char* locked_database_text =
    "memories.db verrouillé par un autre programme : démarrage avec ce qui a pu être lu";

// Writes all settings keys in one transaction, then "waterfall_history.bin".
// Failures are silent.
void save_settings(const App& app);

// The exit hook: closes the link (a transmitting radio goes back to receive
// before the worker stops), saves every setting, then stops the bridges and
// the call launcher's sound and terminates PortAudio.
void on_exit(App& app);

// Brings stored window sizes and positions that no window could take back into
// range: sizes at most max_viewport_side, positions within ± that, a value that
// is not a number to the window's default. True when something changed.
bool clamp_window_geometry(App& app);

// A window size with a side below its start-up minimum takes the minimum
// pair. True when it changed.
bool raise_to_startup_minimum(App& app, WindowRow row);
// The same for every window; true when any changed.
bool raise_window_sizes(App& app);

// Raises stored window sizes below their start-up minimum and stores the 22
// size keys when any changed. True when something was corrected.
bool correct_window_sizes(App& app);
