// The toolkit on a real (virtual) display: windows, geometry, textures and
// the ways the strip is asked to close.
#include <SDL.h>
#include <SDL_opengl.h>
#include <dlfcn.h>
#include <imgui.h>
#include <imgui_stdlib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <thread>

#include "platform/toolkit/demo/demo_app.hpp"
#include "platform/toolkit/emoji_text.hpp"
#include "platform/toolkit/toolkit.hpp"
#include "platform/toolkit/typed_text.hpp"
#include "support/x_windows.hpp"
#include "support/xvfb_display.hpp"

// Every buffer swap of this test program passes here on its way to SDL, so
// that a test can count how often each window was presented.
std::map<Uint32, int> swaps_by_window;  // GUI thread only

// Defining this symbol in the test program shadows SDL's own. dlsym(RTLD_NEXT) finds the next
// definition in load order, which is SDL's, and does so once, when the static is first
// initialised. Each call counts one swap under the window's SDL id and then presents.
extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
  using Swap = void (*)(SDL_Window*);
  static const Swap sdl_swap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
  ++swaps_by_window[SDL_GetWindowID(window)];
  sdl_swap(window);
}

namespace {

// Asks the X server for its current windows on every call, so a window the toolkit has destroyed
// yields nullopt. When two windows share a title, the first one listed wins.
std::optional<XWindow> x_window(const std::string& name) {
  for (const XWindow& w : x_windows())
    if (w.name == name) return w;
  return std::nullopt;
}

// Queues an SDL_QUIT, which the toolkit's loop turns into the strip's close request, as
// CloseRequestReachesTheLastFrameThenTheExitHook checks. SDL_PushEvent may be called from any
// thread, which the guard thread of the repaint test relies on.
void push_quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

// One virtual X display serves the whole suite: it is started before the first test and deleted
// after the last. Each test is skipped when that display did not come up or when xwininfo cannot
// be found.
class ToolkitDisplay : public testing::Test {
 protected:
  static void SetUpTestSuite() { display = new XvfbDisplay; }
  static void TearDownTestSuite() {
    delete display;
    display = nullptr;
  }
  void SetUp() override {
    if (!display->ok()) GTEST_SKIP() << "no Xvfb";
    if (XvfbDisplay::find_program("xwininfo").empty()) GTEST_SKIP() << "no xwininfo";
  }

  // Runs the demo, with the hook called after each of its frames; a frame
  // follows every frame until the hook ends the run.
  void run(std::function<void(DemoApp&, UiContext&)> hook) {
    // The factory is handed the strip's title. The hook is copied into after_frame, so the app
    // holds its own copy for the whole run.
    auto result = run_toolkit({"Bande principale"}, [&](UiContext&) {
      auto app = std::make_unique<DemoApp>();
      app->after_frame = [hook](DemoApp& a, UiContext& ui) {
        hook(a, ui);
        // The limit is checked after the hook, so the hook still sees frame 201. From then on, a
        // quit is pushed after every frame.
        if (a.frames > 200) push_quit();  // a hook that never ends the run
        // Asking for a repaint after each frame keeps frames coming one after another, without
        // waiting for events. The frame numbers the hooks test against depend on this.
        ui.request_repaint();
      };
      return app;
    });
    // error() is read only when run_toolkit failed.
    EXPECT_TRUE(result) << (result ? "" : result.error());
  }

  static XvfbDisplay* display;
};
XvfbDisplay* ToolkitDisplay::display = nullptr;

TEST_F(ToolkitDisplay, StripAndViewportsOpenWithTheirGeometryAndExitRunsOnQuit) {
  std::vector<XWindow> windows;
  std::optional<ViewportInfo> strip_info;
  std::optional<Rect> screen;
  // Starts true and is cleared if any frame sees exited set, so the test fails if on_exit runs
  // while frames are still drawn.
  bool exited_before_end = true;
  run([&](DemoApp& app, UiContext& ui) {
    exited_before_end &= !app.exited;
    // By frame 4, the strip and the demo's two viewports are expected to be mapped where they were
    // placed. The window list, the strip's info and the usable area are captured together in that
    // frame.
    if (app.frames == 4) {
      windows = x_windows();
      strip_info = ui.info();
      screen = ui.usable_display_area();
      push_quit();
    }
  });
  EXPECT_EQ(screen, (Rect{0, 0, 1600, 1000})) << "the whole virtual screen: no panel on it";
  auto find = [&](const std::string& name) -> std::optional<XWindow> {
    for (const XWindow& w : windows)
      if (w.name == name) return w;
    return std::nullopt;
  };
  auto strip = find("Bande principale");
  ASSERT_TRUE(strip);
  // Comparing arrays makes one failure show width, height, x and y together. The strip is expected
  // to be 900×45 at the screen's top-left corner.
  EXPECT_EQ((std::array{strip->width, strip->height, strip->x, strip->y}), (std::array{900, 45, 0, 0}));
  auto vfo = find("🎛 Double VFO & Modes");
  ASSERT_TRUE(vfo);
  // The VFO window, 460×548 at 100,100, lies to the right of the 900-wide strip's left part and
  // below its 45 rows. The clock lies at 620,100, which is 60 pixels right of the VFO's right edge
  // at 560.
  EXPECT_EQ((std::array{vfo->width, vfo->height, vfo->x, vfo->y}), (std::array{460, 548, 100, 100}));
  auto clock = find("⏰ Horloge Station");
  ASSERT_TRUE(clock);
  EXPECT_EQ((std::array{clock->width, clock->height, clock->x, clock->y}), (std::array{320, 200, 620, 100}));

  // inner_rect is optional, so it must be present before it is compared. It matches the strip's X
  // geometry exactly.
  ASSERT_TRUE(strip_info && strip_info->inner_rect);
  EXPECT_EQ(*strip_info->inner_rect, (Rect{0, 0, 900, 45}));
  EXPECT_FALSE(strip_info->close_requested);
  EXPECT_TRUE(exited_before_end);
  EXPECT_TRUE(x_windows().empty()) << "every window is gone after the run";
}

// The quit is pushed after frame 2. last_frame_saw_close keeps the value from the final frame, so
// it shows that the frame carrying the close request ran. exited never being seen inside a frame
// means on_exit runs only after the frames end.
TEST_F(ToolkitDisplay, CloseRequestReachesTheLastFrameThenTheExitHook) {
  bool exit_ran_in_frame = false;
  bool last_frame_saw_close = false;
  run([&](DemoApp& app, UiContext& ui) {
    exit_ran_in_frame |= app.exited;
    last_frame_saw_close = ui.info().close_requested;
    if (app.frames == 2) push_quit();
  });
  EXPECT_TRUE(last_frame_saw_close) << "the frame of the close request runs with it";
  EXPECT_FALSE(exit_ran_in_frame);
}

TEST_F(ToolkitDisplay, SigtermBecomesTheStripsCloseRequest) {
  struct sigaction current{};
  sigaction(SIGTERM, nullptr, &current);
  // With SIGTERM ignored, raise would have no effect, so nothing could be shown.
  if (current.sa_handler == SIG_IGN) GTEST_SKIP() << "SIGTERM is ignored in this process";
  bool saw_close = false;
  int frames = 0;
  run([&](DemoApp& app, UiContext& ui) {
    saw_close |= ui.info().close_requested;
    frames = app.frames;
    // The signal is raised after frame 2. Ending with fewer than 10 frames shows that it closed
    // the run, rather than the 200-frame cutoff.
    if (app.frames == 2) raise(SIGTERM);
  });
  EXPECT_TRUE(saw_close);
  EXPECT_LT(frames, 10);
}

TEST_F(ToolkitDisplay, AViewportNotShownIsDestroyedAndPlacedAgainWhenAskedTo) {
  std::optional<XWindow> clock_while_hidden, clock_back, vfo_moved;
  run([&](DemoApp& app, UiContext&) {
    switch (app.frames) {
      case 3: app.clock.show = false; break;  // frame 4 does not show it
      // Read after frame 5, when frame 4, the first frame that left the clock out, has passed.
      case 5: clock_while_hidden = x_window("⏰ Horloge Station"); break;
      case 6:
        app.clock.show = true;  // open flag still set: placed where the system puts it
        // Clearing open while show stays set is expected to apply the options' position and size
        // again. By frame 8, the window is expected at 150,130 with 500×600.
        app.vfo.open = false;
        app.vfo.options.position = Point{150, 130};
        app.vfo.options.inner_size = Size{500, 600};
        break;
      case 8:
        clock_back = x_window("⏰ Horloge Station");
        vfo_moved = x_window("🎛 Double VFO & Modes");
        push_quit();
        break;
    }
  });
  EXPECT_FALSE(clock_while_hidden) << "gone in the first frame that did not show it";
  ASSERT_TRUE(clock_back);
  ASSERT_TRUE(vfo_moved);
  EXPECT_EQ((std::array{vfo_moved->width, vfo_moved->height, vfo_moved->x, vfo_moved->y}),
            (std::array{500, 600, 150, 130}));
}

TEST_F(ToolkitDisplay, MinimumInnerSizeHoldsFromCreation) {
  std::optional<Rect> inner;
  run([&](DemoApp& app, UiContext& ui) {
    // Hides the demo's own two viewports, so the only one added each frame is this one.
    app.vfo.show = app.clock.show = false;
    // The last Size is the minimum inner size: 533×558 is larger than the 380×480 asked for, and
    // the window is expected to hold the minimum.
    ui.show_viewport("config_window", ViewportOptions{"Paramètres de Communication", Point{300, 200}, Size{380, 480},
                                                      Size{533, 558}},
                     [&](UiContext& vp) { inner = vp.info().inner_rect; });
    // inner keeps the value from the last frame that drew this viewport's content.
    if (app.frames == 3) push_quit();
  });
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->width, 533);
  EXPECT_EQ(inner->height, 558);
}

TEST_F(ToolkitDisplay, RepaintFromAnotherThreadWakesTheWaitingLoop) {
  std::thread worker;
  std::atomic<bool> requested{false};
  int frames_after_request = 0;
  // Ends a run whose loop never wakes, so that the test fails instead of hanging.
  std::atomic<bool> done{false};
  std::thread guard([&] {
    for (int i = 0; i < 300 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // 300 waits of 100 ms give the run about 30 seconds before the guard pushes a quit.
    if (!done) push_quit();
  });
  auto result = run_toolkit({"Bande principale"}, [&](UiContext& creation) {
    // The handle comes from the creation context and is copied into the hook and the worker, so
    // request_repaint can be called from the worker's thread.
    RepaintHandle handle = creation.repaint_handle();
    auto app = std::make_unique<DemoApp>();
    // Unlike run's hook, this one never asks for a repaint. After the first frames, the loop has
    // nothing due and waits, and only the worker's request can bring another frame.
    app->after_frame = [&, handle](DemoApp& a, UiContext&) {
      // requested is set before request_repaint, so the frame the worker wakes already sees it.
      // The first such frame ends the run.
      if (requested) {
        if (++frames_after_request == 1) push_quit();
        return;
      }
      // Once the windows have settled and nothing is due, a worker asks.
      if (a.frames == 3)
        worker = std::thread([handle, &requested] {
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          requested = true;
          handle->request_repaint();
        });
    };
    return app;
  });
  // The guard must be stopped before it is joined. The worker is joined only if frame 3 started
  // it, because a joinable std::thread that is destroyed calls std::terminate.
  done = true;
  guard.join();
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(result);
  EXPECT_GE(frames_after_request, 1);
}

TEST_F(ToolkitDisplay, TexturesAreCreatedAndReplacedFromColourImages) {
  // A 2×2 RGBA image takes four bytes per pixel: 2 × 2 × 4 = 16 bytes of opaque red. blue is the
  // same layout.
  std::vector<std::uint8_t> red = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  std::vector<std::uint8_t> blue = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  // 4 wide, 3 high, 4 bytes per pixel: 48 bytes, all 128.
  std::vector<std::uint8_t> wide(4 * 3 * 4, 128);
  std::vector<std::uint8_t> read_back(16);
  GLint wide_width = 0;
  // bad starts as a non-null value, so a nullptr afterwards can only come from create_texture
  // refusing the short image.
  TextureId texture = nullptr, bad = reinterpret_cast<TextureId>(1);
  run([&](DemoApp& app, UiContext& ui) {
    if (app.frames != 2) return;
    // Only 8 of the 2 × 2 × 4 = 16 bytes are given.
    bad = ui.create_texture(ColorImage{2, 2, std::span(red).first(8)});  // too few pixels
    texture = ui.create_texture(ColorImage{2, 2, red});
    ui.replace_texture(texture, ColorImage{2, 2, blue});
    // TextureId carries the GL texture name as a pointer-sized integer, and it is converted back
    // here to bind the texture.
    auto name = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(texture));
    glBindTexture(GL_TEXTURE_2D, name);
    // Level 0 is read back after the replacement and must equal blue, not the red it was created
    // with.
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read_back.data());
    ui.replace_texture(texture, ColorImage{4, 3, wide});
    // Queried with the same texture still bound. The width is expected to be 4 after the 4×3
    // replacement.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &wide_width);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Freed within the same frame, after the last GL call that reads the texture.
    ui.free_texture(texture);
    push_quit();
  });
  EXPECT_EQ(bad, nullptr);
  EXPECT_NE(texture, nullptr);
  EXPECT_EQ(read_back, blue);
  EXPECT_EQ(wide_width, 4);
}

}  // namespace

namespace {

// An application made of one frame function, for the routing tests.
class FrameApp : public ToolkitApp {
 public:
  // frames_ is incremented before frame_ is called, so the first frame passes 1. Once frames_
  // exceeds limit_, a quit is pushed after every frame. request_repaint keeps frames coming
  // without events.
  FrameApp(std::function<void(int, UiContext&)> frame, int limit) : frame_(std::move(frame)), limit_(limit) {}
  void update(UiContext& ui) override {
    frame_(++frames_, ui);
    if (frames_ > limit_) push_quit();
    ui.request_repaint();
  }
  void on_exit() override {}

 private:
  std::function<void(int, UiContext&)> frame_;
  int limit_;
  int frames_ = 0;
};

// Runs frames until the hook ends the run, or `limit` frames have run.
void run_frames(std::function<void(int, UiContext&)> frame, int limit = 200) {
  auto result = run_toolkit({"Bande principale"},
                            [&](UiContext&) { return std::make_unique<FrameApp>(std::move(frame), limit); });
  EXPECT_TRUE(result) << (result ? "" : result.error());
}

// The SDL window of a title (SDL numbers its windows from 1).
SDL_Window* window_titled(std::string_view title) {
  // Probes SDL window ids from 1 to 255 in turn, and returns the first window with that exact
  // title. A title that is not found gives nullptr.
  for (Uint32 id = 1; id < 256; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id); w && title == SDL_GetWindowTitle(w)) return w;
  return nullptr;
}
Uint32 window_id(std::string_view title) { return SDL_GetWindowID(window_titled(title)); }

void push_window_event(Uint32 window, SDL_WindowEventID what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = what;
  SDL_PushEvent(&e);
}

// Both the keycode and its scancode are filled, so the toolkit can read either one. A repeat flag
// set marks the event as SDL's auto-repeat.
void push_key(Uint32 window, SDL_Keycode key, bool down, bool repeat) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = window;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.sym = key;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&e);
}

// y gets the whole notches and preciseY the exact amount, so both fields carry the same scroll
// value for whole notches.
void push_wheel(Uint32 window, float notches) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = window;
  e.wheel.y = static_cast<Sint32>(notches);
  e.wheel.preciseY = notches;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&e);
}

// The inner size and the last Size are given equal, so these windows start at, and are held to,
// one size.
const ViewportOptions meter_options{"📊 Réception & Métrologie", Point{400, 100}, Size{280, 545}, Size{280, 545}};
const ViewportOptions clock_options{"⏰ Horloge Station", Point{800, 100}, Size{267, 140}, Size{267, 140}};

TEST_F(ToolkitDisplay, InputGoesToTheWindowItWasMeantFor) {
  Uint32 meter = 0;
  ViewportInput meter_input, strip_input;
  run_frames([&](int frame, UiContext& ui) {
    ui.show_viewport("mid_window", meter_options, [&](UiContext& vp) {
      // Read inside the content, after the viewport's SDL window exists. The first frames' pushes
      // at frame 3 use this value.
      meter = window_id(meter_options.title);
      if (frame == 4) meter_input = vp.input();
    });
    if (frame == 4) {
      strip_input = ui.input();
      push_quit();
    }
    // The events are queued after frame 3's content, so all six arrive in frame 4 and belong to
    // the meter's window id, not the strip's.
    if (frame == 3) {
      push_key(meter, SDLK_SPACE, true, false);
      push_key(meter, SDLK_SPACE, true, true);
      push_key(meter, SDLK_LEFT, true, false);
      push_key(meter, SDLK_SPACE, false, false);
      push_wheel(meter, 1);
      push_wheel(meter, 1);
    }
  });
  std::vector<KeyEvent> keys = meter_input.key_events;
  // Four key events: the auto-repeat is kept as its own event. The two wheel events add up, 1 + 1
  // = 2.
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0], (KeyEvent{Key::Space, true, false, SDLK_SPACE}));
  EXPECT_EQ(keys[1], (KeyEvent{Key::Space, true, true, SDLK_SPACE}));
  EXPECT_EQ(keys[2], (KeyEvent{Key::ArrowLeft, true, false, SDLK_LEFT}));
  EXPECT_EQ(keys[3], (KeyEvent{Key::Space, false, false, SDLK_SPACE}));
  // Within frame 4, Space was both pressed and released, so both queries are true together.
  EXPECT_TRUE(meter_input.key_pressed(Key::Space));
  EXPECT_TRUE(meter_input.key_released(Key::Space));
  EXPECT_EQ(meter_input.wheel_delta, 2.0f);
  EXPECT_FALSE(meter_input.widget_has_keyboard_focus);
  EXPECT_TRUE(strip_input.key_events.empty());
  EXPECT_EQ(strip_input.wheel_delta, 0.0f);
}

TEST_F(ToolkitDisplay, CloseButtonsAreReportedToTheirOwnViewport) {
  Uint32 clock = 0, strip = 0;
  bool clock_shown = true, clock_close_seen = false, strip_close_seen_early = false, strip_close_seen = false;
  std::optional<XWindow> clock_after_close;
  int last_frame = 0;
  run_frames([&](int frame, UiContext& ui) {
    last_frame = frame;
    strip = window_id("Bande principale");
    // A close seen before frame 7 would mean the clock's close reached the strip.
    if (ui.info().close_requested) (frame < 7 ? strip_close_seen_early : strip_close_seen) = true;
    // clock_shown is cleared when the clock's content sees its close, so it is the content that
    // decides to stop showing the window.
    if (clock_shown)
      ui.show_viewport("clock_window", clock_options, [&](UiContext& vp) {
        clock = window_id(clock_options.title);
        if (vp.info().close_requested) clock_close_seen = true, clock_shown = false;
      });
    // The clock's id has been set by the content of frames 1 to 3, before this push.
    if (frame == 3) push_window_event(clock, SDL_WINDOWEVENT_CLOSE);
    if (frame == 6) {
      clock_after_close = x_window("⏰ Horloge Station");
      // The strip's close, pushed after frame 6, is expected in frame 7, which is the run's last
      // frame.
      push_window_event(strip, SDL_WINDOWEVENT_CLOSE);
    }
  });
  EXPECT_TRUE(clock_close_seen);
  EXPECT_FALSE(clock_after_close) << "closed by the content's choice, gone the frame after";
  EXPECT_FALSE(strip_close_seen_early);
  EXPECT_TRUE(strip_close_seen);
  EXPECT_EQ(last_frame, 7) << "the strip's close ends the run after that frame";
}

TEST_F(ToolkitDisplay, PointerIsReportedOverTheWindowUnderIt) {
  SDL_Window* clock = nullptr;
  ViewportInput clock_input, strip_input;
  run_frames([&](int frame, UiContext& ui) {
    ui.show_viewport("clock_window", clock_options, [&](UiContext& vp) {
      clock = window_titled(clock_options.title);
      if (frame == 6) clock_input = vp.input();
    });
    // Warped after frame 3. By frame 6, the motion has reached the clock's input as the
    // window-relative point 30,40.
    if (frame == 3) SDL_WarpMouseInWindow(clock, 30, 40);
    if (frame == 6) {
      strip_input = ui.input();
      push_quit();
    }
  });
  EXPECT_TRUE(clock_input.pointer_over);
  ASSERT_TRUE(clock_input.pointer);
  EXPECT_EQ(*clock_input.pointer, (Point{30, 40}));
  EXPECT_FALSE(strip_input.pointer_over);
  EXPECT_FALSE(strip_input.pointer);
}

// Once the pointer has left a window, its ImGui context sees no pointer: what
// was under it is hovered no more (SDL's backend would keep the last place).
TEST_F(ToolkitDisplay, APointerThatLeftAWindowHoversNothingInIt) {
  SDL_Window* clock = nullptr;
  std::vector<std::pair<bool, bool>> seen;  // pointer known, button hovered; per frame
  run_frames([&](int frame, UiContext& ui) {
    ui.show_viewport("clock_window", clock_options, [&](UiContext&) {
      clock = window_titled(clock_options.title);
      // The content fills the 267×140 viewport. The 100×60 button at 10,10 spans 10..110 by
      // 10..70, which covers the warped point 30,40.
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(267, 140));
      ImGui::Begin("##content", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::SetCursorPos(ImVec2(10, 10));
      ImGui::Button("UTC", ImVec2(100, 60));
      seen.emplace_back(ImGui::IsMousePosValid(), ImGui::IsItemHovered());
      ImGui::End();
    });
    // Frame 7 moves the pointer to 1500,900 on the screen, outside the clock window's 800..1067 by
    // 100..240.
    if (frame == 3) SDL_WarpMouseInWindow(clock, 30, 40);
    if (frame == 7) SDL_WarpMouseGlobal(1500, 900);
    if (frame == 11) push_quit();
  });
  // seen gets one entry per frame, so seen[5] is frame 6, three frames after the warp.
  ASSERT_GE(seen.size(), 10u);
  EXPECT_EQ(seen[5], std::make_pair(true, true)) << "over the button";
  EXPECT_EQ(seen.back(), std::make_pair(false, false)) << "after the pointer left";
}

void push_click(Uint32 window, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

TEST_F(ToolkitDisplay, ATextFieldBeingEditedHoldsTheKeyboard) {
  SDL_Window* bands = nullptr;
  std::string search = "7.2";
  std::vector<bool> holds;
  run_frames([&](int frame, UiContext& ui) {
    ui.show_viewport("right_window", ViewportOptions{"📋 Bandes, Mémoires & Base EiBi", Point{700, 100}, Size{316, 488}, {}},
                     [&](UiContext& vp) {
                       bands = window_titled("📋 Bandes, Mémoires & Base EiBi");
                       // Read before the field is drawn, so each entry reflects the frames before
                       // it.
                       holds.push_back(vp.input().widget_has_keyboard_focus);
                       ImGui::SetNextWindowPos(ImVec2(0, 0));
                       ImGui::SetNextWindowSize(ImVec2(316, 488));
                       ImGui::Begin("##content", nullptr, ImGuiWindowFlags_NoDecoration);
                       ImGui::SetCursorPos(ImVec2(10, 10));
                       char buffer[64];
                       // The field is rebuilt from search each frame. InputText returns true only
                       // when the text was edited, and only then is it copied back.
                       std::snprintf(buffer, sizeof buffer, "%s", search.c_str());
                       ImGui::SetNextItemWidth(120);
                       if (ImGui::InputText("##search", buffer, sizeof buffer)) search = buffer;
                       ImGui::End();
                     });
    if (frame == 3) SDL_WarpMouseInWindow(bands, 40, 18);
    // The button goes down after frame 5 and up after frame 6. holds[4], frame 5's value, was read
    // before the click was queued.
    if (frame == 5) push_click(SDL_GetWindowID(bands), true, 40, 18);
    if (frame == 6) push_click(SDL_GetWindowID(bands), false, 40, 18);
    if (frame == 10) push_quit();
  });
  ASSERT_GE(holds.size(), 10u);
  EXPECT_FALSE(holds[4]) << "before the click";
  EXPECT_TRUE(holds.back()) << "the field keeps the keyboard after the click";
}

void push_text(Uint32 window, const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window;
  // snprintf cuts the text to SDL's fixed buffer and always ends it with a nul.
  std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
  SDL_PushEvent(&e);
}

// SDL's text input of an emoji above U+FFFF reaches a field as its stand-in,
// which the field keeps as the emoji; what no font shows is refused.
TEST_F(ToolkitDisplay, TypedEmojiReachAFieldWhole) {
  SDL_Window* window = nullptr;
  std::string shown;  // the field's 16-bit text
  bool refused = false;
  run_frames([&](int frame, UiContext& ui) {
    ui.show_viewport("mem_manager_window", ViewportOptions{"📚 Gestionnaire des Mémoires SQL", Point{300, 200}, Size{400, 200}, {}},
                     [&](UiContext&) {
                       window = window_titled("📚 Gestionnaire des Mémoires SQL");
                       ImGui::SetNextWindowPos(ImVec2(0, 0));
                       ImGui::SetNextWindowSize(ImVec2(400, 200));
                       ImGui::Begin("##content", nullptr, ImGuiWindowFlags_NoDecoration);
                       ImGui::SetCursorPos(ImVec2(10, 10));
                       ImGui::SetNextItemWidth(300);
                       // A fresh TypedCharacters is made each frame and passed as the filter's
                       // user data. Its refused flag is ORed into the outer one, so a refusal in
                       // any frame counts.
                       TypedCharacters typed;
                       ImGui::InputText("##category", &shown, ImGuiInputTextFlags_CallbackCharFilter,
                                        typed_character_filter, &typed);
                       refused |= typed.refused;
                       ImGui::End();
                     });
    if (frame == 3) SDL_WarpMouseInWindow(window, 40, 18);
    if (frame == 5) push_click(SDL_GetWindowID(window), true, 40, 18);
    if (frame == 6) push_click(SDL_GetWindowID(window), false, 40, 18);
    // The text arrives at frames 8 and 9, after the click at frames 5 and 6 gave the field the
    // keyboard. The last character of the second text is expected to be refused and to be absent
    // from the result.
    if (frame == 8) push_text(SDL_GetWindowID(window), "🚀 TEST");
    if (frame == 9) push_text(SDL_GetWindowID(window), " 📻 é\U0001D400");
    if (frame == 12) push_quit();
  });
  EXPECT_EQ(from_field_text(shown), "🚀 TEST 📻 é");
  EXPECT_TRUE(refused);
}

TEST_F(ToolkitDisplay, FocusCommandBringsAViewportToTheFront) {
  auto top_name = [] {
    std::vector<XWindow> windows = x_windows();  // the X server lists the topmost first
    return windows.empty() ? std::string() : windows.front().name;
  };
  std::string top_after_meter, top_after_strip;
  run_frames([&](int frame, UiContext& ui) {
    ui.show_viewport("mid_window", meter_options, [](UiContext&) {});
    ui.show_viewport("clock_window", clock_options, [](UiContext&) {});
    // Focus moves to the meter after frame 3, and the X stacking order is read after frame 4.
    // Focus then moves to the strip through main_strip_id, which is checked after frame 5.
    if (frame == 3) ui.focus_viewport("mid_window");
    if (frame == 4) {
      top_after_meter = top_name();
      ui.focus_viewport(main_strip_id);
    }
    if (frame == 5) {
      top_after_strip = top_name();
      push_quit();
    }
  });
  EXPECT_EQ(top_after_meter, "📊 Réception & Métrologie");
  EXPECT_EQ(top_after_strip, "Bande principale");
}

// A key held while the focus moves: SDL lets go of it in the window that lost
// the focus, and the key's auto-repeat then reaches the newly focused window,
// where SDL calls it a fresh press. The toolkit reports it as the repeat it
// is, until the key really comes up; the next press is a fresh one again.
int xdotool(const std::string& args) { return std::system(("xdotool " + args).c_str()); }

TEST_F(ToolkitDisplay, AKeyHeldAcrossAFocusChangeRepeatsInTheNextWindow) {
  if (XvfbDisplay::find_program("xdotool").empty()) GTEST_SKIP() << "no xdotool";
  std::map<std::string, std::vector<KeyEvent>> keys;  // Space only, by window
  auto spaces = [](const ViewportInput& input, std::vector<KeyEvent>& into) {
    for (const KeyEvent& e : input.key_events)
      if (e.key == Key::Space) into.push_back(e);
  };
  // Only events from index after onward count. std::min keeps the start inside the vector when
  // after is past its end.
  auto pressed = [&](const std::string& id, std::size_t after = 0) {
    const auto& k = keys[id];
    return std::any_of(k.begin() + static_cast<std::ptrdiff_t>(std::min(after, k.size())), k.end(),
                       [](const KeyEvent& e) { return e.pressed; });
  };
  auto released = [&](const std::string& id, std::size_t after = 0) {
    const auto& k = keys[id];
    return std::any_of(k.begin() + static_cast<std::ptrdiff_t>(std::min(after, k.size())), k.end(),
                       [](const KeyEvent& e) { return !e.pressed; });
  };
  // step advances only once the awaited event has been seen in some window's input, so each
  // xdotool action waits for the previous one to arrive. mark is the index of the clock's first
  // event after the first release.
  int step = 0;
  std::size_t mark = 0;
  // With run_frames limited to 100000 frames of at least 2 ms each, that is at least 200 s, so
  // this 30 s deadline is what ends a run that is stuck.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  run_frames(
      [&](int frame, UiContext& ui) {
        ui.show_viewport("mid_window", meter_options, [&](UiContext& vp) { spaces(vp.input(), keys["mid"]); });
        ui.show_viewport("clock_window", clock_options, [&](UiContext& vp) { spaces(vp.input(), keys["clock"]); });
        SDL_Window* meter = window_titled(meter_options.title);
        SDL_Window* clock = window_titled(clock_options.title);
        // The first two frames let both windows appear before any focus is asked for.
        if (frame < 3) return;
        switch (step) {
          case 0:  // the meter window takes the keyboard, then the key goes down there
            SDL_SetWindowInputFocus(meter);
            // The key goes down only once SDL reports that the meter holds the keyboard. Until
            // then, the focus request is made again each frame.
            if (SDL_GetKeyboardFocus() == meter) xdotool("keydown space"), ++step;
            break;
          case 1:
            if (pressed("mid")) SDL_SetWindowInputFocus(clock), ++step;
            break;
          case 2:  // still held: its auto-repeat comes to the clock window
            if (pressed("clock")) xdotool("keyup space"), ++step;
            break;
          case 3:
            // mark is the clock's event count when it first saw the release, so the second press
            // is expected at exactly that index.
            if (released("clock")) mark = keys["clock"].size(), xdotool("keydown space"), ++step;
            break;
          case 4:
            if (pressed("clock", mark)) xdotool("keyup space"), ++step;
            break;
          case 5:
            if (released("clock", mark)) push_quit();
            break;
        }
        if (std::chrono::steady_clock::now() > until) push_quit();
        // Paces the busy loop, as request_repaint never lets it wait.
        SDL_Delay(2);
      },
      100000);
  // Releases the key whatever step was reached, so a failed run does not leave space held on the
  // display for the tests after it.
  xdotool("keyup space");
  ASSERT_EQ(step, 5) << "the keys never came where they were sent";

  const auto& mid = keys["mid"];
  ASSERT_GE(mid.size(), 2u);
  EXPECT_TRUE(mid.front().pressed && !mid.front().repeat);
  EXPECT_FALSE(mid.back().pressed) << "released as the focus left";

  const auto& clock = keys["clock"];
  auto first_release = std::find_if(clock.begin(), clock.end(), [](const KeyEvent& e) { return !e.pressed; });
  // Every Space event in the clock window before its first release is expected to be a repeat, and
  // there must be at least one.
  ASSERT_NE(first_release, clock.begin());
  for (auto it = clock.begin(); it != first_release; ++it) EXPECT_TRUE(it->repeat) << "press " << (it - clock.begin());
  ASSERT_LT(mark, clock.size());
  EXPECT_TRUE(clock[mark].pressed);
  EXPECT_FALSE(clock[mark].repeat) << "pressed anew after it came up";
}

// Windows are presented only when what they show changes: an unchanged one
// is not swapped again frame after frame, one whose content changes is, and
// an expose, a resize or new pixels in a texture it draws present it once.
TEST_F(ToolkitDisplay, OnlyWindowsWhoseContentChangedArePresented) {
  const ViewportOptions still_options{"Immobile", Point{100, 100}, Size{300, 200}, {}};
  const ViewportOptions ticking_options{"Compteur", Point{450, 100}, Size{300, 200}, {}};
  ViewportOptions resized_options{"Redimensionnée", Point{100, 350}, Size{300, 200}, {}};
  const ViewportOptions textured_options{"Texture", Point{450, 350}, Size{300, 200}, {}};
  Uint32 still = 0, ticking = 0, resized = 0, textured = 0, strip = 0;
  // Two 2×2 RGBA images of 16 bytes each: one with every byte 255, one with every byte 128.
  std::vector<std::uint8_t> red(4 * 4, 255), green(4 * 4, 128);
  TextureId texture = nullptr;
  std::map<Uint32, int> at_10, at_20, at_30, at_40;
  auto text = [](const std::string& s) {
    central_panel(default_panel_frame(), [&] { ImGui::TextUnformatted(s.c_str()); });
  };
  run_frames([&](int frame, UiContext& ui) {
    strip = window_id("Bande principale");
    // The texture exists from frame 2. Before that, the textured viewport draws nothing.
    if (frame == 2) texture = ui.create_texture(ColorImage{2, 2, red});
    ui.show_viewport("still", still_options, [&](UiContext&) {
      still = window_id(still_options.title);
      text("toujours pareil");
    });
    ui.show_viewport("ticking", ticking_options, [&](UiContext&) {
      ticking = window_id(ticking_options.title);
      text("image " + std::to_string(frame));
    });
    // resized_options is not const so that it can change here, from 300×200 to 320×210.
    if (frame == 20) resized_options.inner_size = Size{320, 210};
    ui.show_viewport("resized", resized_options, [&](UiContext&) {
      resized = window_id(resized_options.title);
      text("toujours pareil");
    });
    ui.show_viewport("textured", textured_options, [&](UiContext&) {
      textured = window_id(textured_options.title);
      central_panel(default_panel_frame(), [&] {
        if (texture) ImGui::Image(texture, ImVec2(64, 64));
      });
    });
    // New pixels, uploaded during the strip's frame, not the window's.
    if (frame == 30) ui.replace_texture(texture, ColorImage{2, 2, green});
    if (frame == 35) push_window_event(still, SDL_WINDOWEVENT_EXPOSED);
    // Copies of the swap counts. The difference between two copies is the number of presentations
    // per window over those 10 frames.
    if (frame == 10) at_10 = swaps_by_window;
    if (frame == 20) at_20 = swaps_by_window;
    if (frame == 30) at_30 = swaps_by_window;
    if (frame == 40) {
      at_40 = swaps_by_window;
      push_quit();
    }
  });
  // operator[] reads a missing id as 0, which is why the maps are taken by non-const reference.
  auto between = [](std::map<Uint32, int>& from, std::map<Uint32, int>& to, Uint32 w) { return to[w] - from[w]; };
  EXPECT_EQ(between(at_10, at_20, still), 0) << "unchanged: not presented";
  EXPECT_EQ(between(at_10, at_20, strip), 0);
  EXPECT_EQ(between(at_10, at_20, textured), 0);
  // The ticking window's text changes every frame, so it gets 10 swaps over 10 frames.
  EXPECT_EQ(between(at_10, at_20, ticking), 10) << "changed every frame: presented every frame";
  // At least once, since a resize may present the window more than once.
  EXPECT_GE(between(at_20, at_30, resized), 1) << "resized: presented";
  EXPECT_EQ(between(at_30, at_40, textured), 1) << "its texture's pixels changed: presented once";
  EXPECT_EQ(between(at_30, at_40, still), 1) << "exposed: presented once";
}

}  // namespace
