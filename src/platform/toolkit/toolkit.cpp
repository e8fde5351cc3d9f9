#include "platform/toolkit/toolkit.hpp"

#include <SDL.h>
#include <SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <bitset>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "platform/toolkit/browser.hpp"
#include "platform/toolkit/draw_snapshot.hpp"
#include "platform/toolkit/emoji_text.hpp"
#include "platform/toolkit/fonts.hpp"
#include "platform/toolkit/repaint_scheduler.hpp"
#include "platform/toolkit/typed_text.hpp"
#include "platform/toolkit/viewport_book.hpp"

namespace {

Key key_of(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_LEFT: return Key::ArrowLeft;
    case SDLK_RIGHT: return Key::ArrowRight;
    case SDLK_UP: return Key::ArrowUp;
    case SDLK_DOWN: return Key::ArrowDown;
    default: return Key::Other;
  }
}

// The window an event belongs to; 0 for the others.
Uint32 window_of(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTEDITING: return e.edit.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
  }
}

// SDL's own release of a key as its window loses the focus: queued together
// with the releases of the other keys held, the window's focus-lost event
// right behind them. (By the time such an event is read, SDL's focus may have
// moved on and even come back.)
bool released_for_focus_loss(const SDL_Event& release) {
  SDL_Event next[16];
  const int n = SDL_PeepEvents(next, 16, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
  for (int i = 0; i < n; ++i) {
    if (next[i].type == SDL_KEYUP && next[i].key.windowID == release.key.windowID) continue;
    return next[i].type == SDL_WINDOWEVENT && next[i].window.windowID == release.key.windowID &&
           next[i].window.event == SDL_WINDOWEVENT_FOCUS_LOST;
  }
  return false;
}

struct Borders {
  int top = 0, left = 0, bottom = 0, right = 0;
};

// The window manager's frame around a window; none without one.
Borders borders_of(SDL_Window* window) {
  Borders b;
  if (SDL_GetWindowBordersSize(window, &b.top, &b.left, &b.bottom, &b.right) != 0) return Borders{};
  return b;
}

// Rounded to whole pixels within what SDL takes: a larger window is never
// created, and a value beyond int would be undefined to convert.
int px(float v) {
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -max_viewport_side, max_viewport_side);
  return static_cast<int>(v + (v >= 0 ? 0.5f : -0.5f));
}

// One SDL window with its ImGui context and font atlas, and the input its
// events brought since the last frame.
struct Native {
  std::string id;
  SDL_Window* window = nullptr;
  Uint32 window_id = 0;
  ImGuiContext* imgui = nullptr;
  std::unique_ptr<FontBook> fonts;
  std::vector<KeyEvent> keys;
  float wheel = 0;
  bool close = false;
  // The pointer in window coordinates, from this window's own events: the
  // global mouse state can lag, and it is not read for an unfocused window.
  std::optional<ImVec2> pointer;
  // The window system said the pointer left, and no event of it came back since.
  bool pointer_left = false;
  // What the window shows: its last presented draw data, drawable size and
  // clear colour. A frame that changes none of them is not presented, unless
  // the window system or a texture asks for it.
  DrawSnapshot presented;
  int presented_width = 0, presented_height = 0;
  ImVec4 presented_clear{};
  bool needs_present = true;
};

class SdlToolkit;

class Context final : public UiContext {
 public:
  Context(SdlToolkit& toolkit, Native& native) : toolkit_(toolkit), native_(native) {}

  const ViewportInfo& info() const override { return info_; }
  const ViewportInput& input() const override { return input_; }
  void show_viewport(std::string_view id, const ViewportOptions& options, const ViewportContent& content) override;
  void focus_viewport(std::string_view id) override;
  void open_url(std::string url) override;
  RepaintHandle repaint_handle() override;
  void request_repaint() override;
  void request_repaint_after(std::chrono::milliseconds delay) override;
  TextureId create_texture(const ColorImage& image) override;
  void replace_texture(TextureId texture, const ColorImage& image) override;
  void free_texture(TextureId texture) override;
  void request_present() override { native_.needs_present = true; }
  std::optional<Rect> usable_display_area() const override;

  ViewportInfo info_;
  ViewportInput input_;

 private:
  SdlToolkit& toolkit_;
  Native& native_;  // the viewport whose frame this is
};

class SdlToolkit {
 public:
  ~SdlToolkit() { shutdown(); }

  Result<void> run(const StripOptions& options, const AppCreator& create_app);

  void show_viewport(std::string_view id, const ViewportOptions& options, const ViewportContent& content);
  void focus_viewport(std::string_view id) { focus_queue_.emplace_back(id); }
  void open_url(std::string url) { url_queue_.push_back(std::move(url)); }
  const std::shared_ptr<RepaintScheduler>& repaint() const { return repaint_; }
  std::optional<Rect> strip_display_area() const;
  TextureId create_texture(const ColorImage& image);
  // False when the texture or the image was not usable.
  bool replace_texture(TextureId texture, const ColorImage& image);
  void free_texture(TextureId texture);

 private:
  // A texture's pixels changed: the window drawing now presents, and so does
  // any other that draws it (its version is part of each window's snapshot).
  void texture_changed(GLuint name);
  std::uint64_t texture_version(ImTextureID texture) const;

  Result<std::unique_ptr<Native>> create_native(std::string_view id, const std::string& title,
                                                std::optional<Point> position, Size size,
                                                std::optional<Size> min_size);
  void destroy_native(Native& native);
  void apply(Native& native, const ViewportPlan& plan);
  void begin_frame(Native& native, Context& context);
  void end_frame(Native& native);
  bool handle(const SDL_Event& e);
  void run_frame(ToolkitApp& app);
  void finish_frame();
  void shutdown();
  Native* native_of(Uint32 window_id);
  Native* native_named(std::string_view id);

  bool sdl_started_ = false;
  SDL_GLContext gl_ = nullptr;
  Uint32 wake_event_ = 0;
  std::thread::id gui_thread_;
  std::shared_ptr<RepaintScheduler> repaint_;
  std::unique_ptr<Native> strip_;
  std::map<std::string, std::unique_ptr<Native>, std::less<>> viewports_;
  ViewportBook book_;
  // The fonts a window used, so that it opens with them next time.
  std::map<std::string, std::vector<FontRequest>, std::less<>> font_memory_;
  std::vector<std::string> focus_queue_;
  std::vector<std::string> url_queue_;
  std::map<GLuint, std::pair<int, int>> textures_;
  std::map<GLuint, std::uint64_t> texture_versions_;
  std::uint64_t texture_changes_ = 0;
  Native* current_ = nullptr;  // the window whose frame is running
  bool in_frame_ = false;
  // Keys SDL let go of when their window lost the focus, and not seen coming
  // up since: the key may still be held down.
  std::bitset<SDL_NUM_SCANCODES> held_over_focus_change_;
};

void Context::show_viewport(std::string_view id, const ViewportOptions& options, const ViewportContent& content) {
  toolkit_.show_viewport(id, options, content);
}
void Context::focus_viewport(std::string_view id) { toolkit_.focus_viewport(id); }
void Context::open_url(std::string url) { toolkit_.open_url(std::move(url)); }
RepaintHandle Context::repaint_handle() { return toolkit_.repaint(); }
void Context::request_repaint() { toolkit_.repaint()->request_repaint(); }
void Context::request_repaint_after(std::chrono::milliseconds delay) {
  toolkit_.repaint()->request_repaint_after(delay);
}
TextureId Context::create_texture(const ColorImage& image) {
  TextureId id = toolkit_.create_texture(image);
  if (id) native_.needs_present = true;
  return id;
}
void Context::replace_texture(TextureId texture, const ColorImage& image) {
  if (toolkit_.replace_texture(texture, image)) native_.needs_present = true;
}
void Context::free_texture(TextureId texture) { toolkit_.free_texture(texture); }
std::optional<Rect> Context::usable_display_area() const { return toolkit_.strip_display_area(); }

std::optional<Rect> SdlToolkit::strip_display_area() const {
  if (!strip_ || !strip_->window) return std::nullopt;
  const int display = SDL_GetWindowDisplayIndex(strip_->window);
  SDL_Rect r{};
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &r) != 0) return std::nullopt;
  return Rect{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w), static_cast<float>(r.h)};
}

Result<std::unique_ptr<Native>> SdlToolkit::create_native(std::string_view id, const std::string& title,
                                                          std::optional<Point> position, Size size,
                                                          std::optional<Size> min_size) {
  int x = position ? px(position->x) : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  int y = position ? px(position->y) : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
  SDL_Window* window = SDL_CreateWindow(title.c_str(), x, y, std::max(1, px(size.width)), std::max(1, px(size.height)),
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
  if (!window) return fail(std::string("Impossible de créer la fenêtre : ") + SDL_GetError());
  if (min_size) SDL_SetWindowMinimumSize(window, std::max(1, px(min_size->width)), std::max(1, px(min_size->height)));
  // SDL places the client area; the position given is the frame's corner.
  if (position) {
    Borders b = borders_of(window);
    if (b.left || b.top) SDL_SetWindowPosition(window, x + b.left, y + b.top);
  }
  if (!gl_) {
    gl_ = SDL_GL_CreateContext(window);
    if (!gl_) {
      std::string error = std::string("Impossible de créer le contexte OpenGL : ") + SDL_GetError();
      SDL_DestroyWindow(window);
      return fail(error);
    }
    SDL_GL_MakeCurrent(window, gl_);
    SDL_GL_SetSwapInterval(0);  // the frames are paced by the application, not by each window's swap
  }

  auto native = std::make_unique<Native>();
  native->id = std::string(id);
  native->window = window;
  native->window_id = SDL_GetWindowID(window);

  ImGuiContext* previous = ImGui::GetCurrentContext();
  SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
  native->imgui = ImGui::CreateContext();
  ImGui::SetCurrentContext(native->imgui);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  native->fonts = std::make_unique<FontBook>(*io.Fonts);
  set_font_book(native->fonts.get());
  if (auto it = font_memory_.find(id); it != font_memory_.end())
    for (const FontRequest& r : it->second) native->fonts->want(r.face, r.size);
  native->fonts->build();
  ImGui::StyleColorsDark();
  SDL_GL_MakeCurrent(window, gl_);
  ImGui_ImplSDL2_InitForOpenGL(window, gl_);
  ImGui_ImplOpenGL3_Init("#version 130");
  // Through the fields' emoji stand-ins both ways, as typed text is.
  io.GetClipboardTextFn = [](void*) -> const char* {
    static std::string text;  // read by ImGui at once
    char* raw = SDL_GetClipboardText();
    text = clipboard_text_for_field(raw ? raw : "");
    SDL_free(raw);
    return text.c_str();
  };
  io.SetClipboardTextFn = [](void*, const char* text) {
    SDL_SetClipboardText(clipboard_text_from_field(text ? text : "").c_str());
  };
  if (previous) ImGui::SetCurrentContext(previous);
  if (previous_window) SDL_GL_MakeCurrent(previous_window, gl_);
  return native;
}

void SdlToolkit::destroy_native(Native& native) {
  font_memory_[native.id] = native.fonts->built();
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGuiContext* own = native.imgui;
  ImGui::SetCurrentContext(own);
  SDL_GL_MakeCurrent(native.window, gl_);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(own);
  native.imgui = nullptr;
  SDL_DestroyWindow(native.window);
  native.window = nullptr;
  if (previous && previous != own) ImGui::SetCurrentContext(previous);
  if (strip_ && strip_->window) SDL_GL_MakeCurrent(strip_->window, gl_);
}

void SdlToolkit::apply(Native& native, const ViewportPlan& plan) {
  if (plan.set_title) SDL_SetWindowTitle(native.window, plan.set_title->c_str());
  if (plan.set_min_size) {
    Size min = plan.set_min_size->value_or(Size{1, 1});
    SDL_SetWindowMinimumSize(native.window, std::max(1, px(min.width)), std::max(1, px(min.height)));
  }
  if (plan.resize_to) SDL_SetWindowSize(native.window, std::max(1, px(plan.resize_to->width)), std::max(1, px(plan.resize_to->height)));
  if (plan.move_to) {
    Borders b = borders_of(native.window);
    SDL_SetWindowPosition(native.window, px(plan.move_to->x) + b.left, px(plan.move_to->y) + b.top);
  }
}

void SdlToolkit::begin_frame(Native& native, Context& context) {
  // No switch of the GL drawable here: the one context serves every window,
  // and only a window that is presented needs its own drawable current.
  ImGui::SetCurrentContext(native.imgui);
  current_ = &native;
  if (native.fonts->needs_build()) {
    native.fonts->build();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    native.needs_present = true;  // a new atlas may reuse the old texture's name
  }
  ImGuiIO& io = ImGui::GetIO();
  // The mouse cursor is one for all windows: only the window under it sets it.
  bool pointer_here = SDL_GetMouseFocus() == native.window;
  if (pointer_here)
    io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
  else
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  // Over the window, or dragging from it, the pointer is where its own events
  // put it. Once it has left, ImGui sees none: SDL's backend may keep the last
  // place it had inside, which would go on hovering there.
  const bool dragging = ImGui::IsAnyMouseDown();
  if (native.pointer && (pointer_here || dragging))
    io.MousePos = *native.pointer;
  else if (native.pointer_left && !dragging)
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  ImGui::NewFrame();

  ViewportInfo& info = context.info_;
  Uint32 flags = SDL_GetWindowFlags(native.window);
  info.minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
  info.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(native.window, &x, &y);
  SDL_GetWindowSize(native.window, &w, &h);
  Rect inner{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
  Borders b = borders_of(native.window);
  info.inner_rect = inner;
  info.outer_rect = Rect{inner.left - b.left, inner.top - b.top, inner.width + b.left + b.right,
                         inner.height + b.top + b.bottom};
  info.close_requested = native.close;

  ViewportInput& input = context.input_;
  input.key_events = std::move(native.keys);
  input.wheel_delta = native.wheel;
  input.pointer_over = pointer_here;
  input.pointer.reset();
  if (pointer_here && native.pointer) input.pointer = Point{native.pointer->x, native.pointer->y};
  input.widget_has_keyboard_focus = io.WantTextInput;

  native.keys.clear();
  native.wheel = 0;
  native.close = false;
}

void SdlToolkit::end_frame(Native& native) {
  ImGui::Render();
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(native.window, &w, &h);
  const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
  ImDrawData* data = ImGui::GetDrawData();
  const bool changed =
      native.presented.differs(*data, [this](ImTextureID t) { return texture_version(t); });
  const bool same_surface = w == native.presented_width && h == native.presented_height &&
                            bg.x == native.presented_clear.x && bg.y == native.presented_clear.y &&
                            bg.z == native.presented_clear.z;
  if (changed || native.needs_present || !same_surface) {
    SDL_GL_MakeCurrent(native.window, gl_);
    glViewport(0, 0, w, h);
    glClearColor(bg.x, bg.y, bg.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    SDL_GL_SwapWindow(native.window);
    native.presented_width = w;
    native.presented_height = h;
    native.presented_clear = bg;
    native.needs_present = false;
  }
  // Fonts asked for in this frame are built before the next one.
  if (native.fonts->needs_build()) repaint_->request_repaint();
}

void SdlToolkit::show_viewport(std::string_view id, const ViewportOptions& options, const ViewportContent& content) {
  if (!in_frame_ || id == main_strip_id) return;
  ViewportPlan plan = book_.show(id, options);
  if (plan.skip) return;
  Native* native = native_named(id);
  if (plan.create) {
    auto created = create_native(id, options.title, options.position, creation_size(options), options.min_inner_size);
    if (!created) {
      std::fprintf(stderr, "%s\n", created.error().c_str());
      return;  // the book keeps the id, so the failure is not retried every frame
    }
    native = viewports_.emplace(std::string(id), std::move(*created)).first->second.get();
    repaint_->request_repaint();  // a new window's layout settles in its second frame
  } else if (native) {
    apply(*native, plan);
  }
  if (!native) return;

  ImGuiContext* previous = ImGui::GetCurrentContext();
  Native* previous_native = current_;
  Context context(*this, *native);
  begin_frame(*native, context);
  content(context);
  end_frame(*native);
  current_ = previous_native;
  ImGui::SetCurrentContext(previous);
}

Native* SdlToolkit::native_of(Uint32 window_id) {
  if (strip_ && strip_->window_id == window_id) return strip_.get();
  for (auto& [id, native] : viewports_)
    if (native->window_id == window_id) return native.get();
  return nullptr;
}

Native* SdlToolkit::native_named(std::string_view id) {
  if (id == main_strip_id) return strip_.get();
  auto it = viewports_.find(id);
  return it == viewports_.end() ? nullptr : it->second.get();
}

// True when the event is input for one of the windows (or the quit signal).
bool SdlToolkit::handle(const SDL_Event& e) {
  if (e.type == SDL_QUIT) {  // a window manager's close of the last window, SIGINT, SIGTERM
    strip_->close = true;
    return true;
  }
  Native* native = native_of(window_of(e));
  if (!native) return false;
  ImGui::SetCurrentContext(native->imgui);
  if (e.type == SDL_TEXTINPUT)
    add_typed_text(ImGui::GetIO(), e.text.text);  // ImGui's own would turn emoji into U+FFFD
  else
    ImGui_ImplSDL2_ProcessEvent(&e);
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // When a window loses the keyboard focus SDL releases every key, though
      // it may still be held. A key still held then auto-repeats into the
      // window that has the focus next, where SDL reports a fresh press: it
      // is the same press repeated, until the key is seen coming up.
      const auto code = static_cast<std::size_t>(e.key.keysym.scancode) % SDL_NUM_SCANCODES;
      bool repeat = e.key.repeat != 0;
      if (e.type == SDL_KEYUP)
        held_over_focus_change_[code] = released_for_focus_loss(e);
      else if (held_over_focus_change_[code])
        repeat = true;
      native->keys.push_back(KeyEvent{key_of(e.key.keysym.sym), e.type == SDL_KEYDOWN, repeat, e.key.keysym.sym});
      break;
    }
    case SDL_MOUSEMOTION:
      native->pointer = ImVec2(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      native->pointer_left = false;
      break;
    case SDL_MOUSEBUTTONDOWN:
      // A press gives the window the keyboard focus, as a window manager would:
      // the mouse capture of a drag goes to the focused window.
      if (SDL_GetKeyboardFocus() != native->window) SDL_SetWindowInputFocus(native->window);
      [[fallthrough]];
    case SDL_MOUSEBUTTONUP:
      native->pointer = ImVec2(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      native->pointer_left = false;
      break;
    case SDL_MOUSEWHEEL: {
      float dy = e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
      native->wheel += dy;
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: native->close = true; break;
        case SDL_WINDOWEVENT_LEAVE: native->pointer_left = true; break;
        case SDL_WINDOWEVENT_ENTER: native->pointer_left = false; break;
        // The window system may have lost or scaled what the window showed,
        // or a focus change may have redrawn its frame: present it again.
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: native->needs_present = true; break;
        default: break;
      }
      break;
    default:
      break;
  }
  ImGui::SetCurrentContext(strip_->imgui);
  return true;
}

void SdlToolkit::run_frame(ToolkitApp& app) {
  trim_emoji_text_cache();
  Context context(*this, *strip_);
  in_frame_ = true;
  begin_frame(*strip_, context);
  app.update(context);
  end_frame(*strip_);
  current_ = nullptr;
  in_frame_ = false;
  finish_frame();
}

void SdlToolkit::finish_frame() {
  for (const std::string& id : book_.end_frame()) {
    auto it = viewports_.find(id);
    if (it == viewports_.end()) continue;
    destroy_native(*it->second);
    viewports_.erase(it);
  }
  for (const std::string& id : focus_queue_)
    if (Native* native = native_named(id)) SDL_RaiseWindow(native->window);
  focus_queue_.clear();
  for (const std::string& url : url_queue_)
    if (auto opened = open_in_browser(url); !opened)
      std::fprintf(stderr, "Impossible d'ouvrir %s : %s\n", url.c_str(), opened.error().c_str());
  url_queue_.clear();
  ImGui::SetCurrentContext(strip_->imgui);
}

TextureId SdlToolkit::create_texture(const ColorImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4)
    return nullptr;
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) return nullptr;
  textures_[name] = {0, 0};
  TextureId id = reinterpret_cast<TextureId>(static_cast<std::intptr_t>(name));
  replace_texture(id, image);
  return id;
}

bool SdlToolkit::replace_texture(TextureId texture, const ColorImage& image) {
  auto name = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(texture));
  auto it = textures_.find(name);
  if (it == textures_.end() || image.width <= 0 || image.height <= 0 ||
      image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4)
    return false;
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (it->second == std::pair{image.width, image.height}) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.rgba.data());
    it->second = {image.width, image.height};
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  texture_changed(name);
  return true;
}

void SdlToolkit::texture_changed(GLuint name) {
  texture_versions_[name] = ++texture_changes_;
  if (current_) current_->needs_present = true;
}

std::uint64_t SdlToolkit::texture_version(ImTextureID texture) const {
  auto it = texture_versions_.find(static_cast<GLuint>(reinterpret_cast<std::intptr_t>(texture)));
  return it == texture_versions_.end() ? 0 : it->second;
}

void SdlToolkit::free_texture(TextureId texture) {
  auto name = static_cast<GLuint>(reinterpret_cast<std::intptr_t>(texture));
  if (textures_.erase(name)) glDeleteTextures(1, &name);
  texture_versions_.erase(name);
}

Result<void> SdlToolkit::run(const StripOptions& options, const AppCreator& create_app) {
  gui_thread_ = std::this_thread::get_id();
#ifndef _WIN32
  // Without a reachable display SDL falls back on its off-screen driver, and
  // the program would run with no window, holding the radio's port: only the
  // display drivers are tried (SDL_VIDEODRIVER still chooses).
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11,wayland", SDL_HINT_DEFAULT);
#endif
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return fail(std::string("Impossible de démarrer l'interface graphique : ") + SDL_GetError());
  sdl_started_ = true;
  wake_event_ = SDL_RegisterEvents(1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

  auto strip = create_native(main_strip_id, options.title, options.position, options.inner_size, std::nullopt);
  if (!strip) return fail(strip.error());
  strip_ = std::move(*strip);
  SDL_GL_MakeCurrent(strip_->window, gl_);
  ImGui::SetCurrentContext(strip_->imgui);

  repaint_ = std::make_shared<RepaintScheduler>();
  repaint_->set_wake([this] {
    // The loop itself looks at the due time before it waits again.
    if (std::this_thread::get_id() == gui_thread_) return;
    SDL_Event e{};
    e.type = wake_event_;
    SDL_PushEvent(&e);
  });

  Context creation(*this, *strip_);
  std::unique_ptr<ToolkitApp> app = create_app(creation);
  repaint_->request_repaint();

  bool input = false;
  int settle_frames = 0;
  for (;;) {
    if (!input && !strip_->close) {
      std::optional<ClockDuration> wait = repaint_->wait_time();
      SDL_Event e;
      int got = 0;
      if (!wait) {
        got = SDL_WaitEvent(&e);
      } else if (*wait > ClockDuration::zero()) {
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
        got = SDL_WaitEventTimeout(&e, static_cast<int>(std::min<decltype(ms)>(ms, INT_MAX)));
      }
      if (got) input |= handle(e);
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) input |= handle(e);
    bool due = repaint_->take_due();
    if (!input && !due && !strip_->close) continue;
    bool closing = strip_->close;
    if (app) run_frame(*app);
    if (closing) break;
    // ImGui takes a quick click's release in the frame after the press, and a
    // change made by a window drawn late in that frame shows in the windows
    // drawn before it one frame later still: two more frames after any input.
    if (input) settle_frames = 2;
    if (settle_frames > 0) {
      --settle_frames;
      repaint_->request_repaint();
    }
    input = false;
  }
  if (app) app->on_exit();
  app.reset();
  shutdown();
  return {};
}

void SdlToolkit::shutdown() {
  if (repaint_) repaint_->set_wake({});
  for (auto& [id, native] : viewports_) destroy_native(*native);
  viewports_.clear();
  if (strip_ && strip_->window) {
    SDL_GL_MakeCurrent(strip_->window, gl_);
    for (auto& [name, size] : textures_) glDeleteTextures(1, &name);
    textures_.clear();
    destroy_native(*strip_);
  }
  strip_.reset();
  if (gl_) SDL_GL_DeleteContext(gl_);
  gl_ = nullptr;
  if (sdl_started_) SDL_Quit();
  sdl_started_ = false;
}

}  // namespace

Result<void> run_toolkit(const StripOptions& options, const AppCreator& create_app) {
  SdlToolkit toolkit;
  return toolkit.run(options, create_app);
}
