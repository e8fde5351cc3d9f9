/*
 * Reads the X server named by the current DISPLAY for the tests: it grabs a screen region as
 * 0xRRGGBB pixels, reports the focused window and the pointer's position, and sends a window the
 * close request its window manager would send. Each call opens its own connection, which the
 * handle closes on every return. Calls that may raise X errors swap in a handler that ignores them
 * until a sync has flushed the request.
 */
#include "main/screen_picture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// The DISPLAY of the moment: each test may start a virtual display of its own.
DisplayHandle open_display() { return DisplayHandle(XOpenDisplay(nullptr)); }

// A region outside the screen is an X error, not a reason to end the test program.
int ignore_error(Display*, XErrorEvent*) { return 0; }

// The bits of one colour channel, scaled to 0..255.
std::uint32_t channel(unsigned long pixel, unsigned long mask) {
  // A zero mask would make the shift loop below run forever.
  if (mask == 0) return 0;
  // The shift finds the mask's lowest set bit. For example, a 5-bit red mask 0xF800 gives shift 11
  // and max 31, so a red value of 16 scales to 16*255/31 = 131.
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long max = mask >> shift;
  return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / max);
}

}  // namespace

bool ScreenPicture::one_colour() const {
  return std::all_of(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return p == pixels.front(); });
}

std::optional<ScreenPicture> grab_screen(ScreenRegion region) {
  DisplayHandle display = open_display();
  if (!display) return std::nullopt;
  Display* d = display.get();
  const int screen_width = DisplayWidth(d, DefaultScreen(d));
  const int screen_height = DisplayHeight(d, DefaultScreen(d));
  // Clipping trims regions that run off the screen: x -10 with width 50 gives left 0 and right 40,
  // so the picture is 40 wide. A region wholly outside gives none.
  const int left = std::clamp(region.x, 0, screen_width), top = std::clamp(region.y, 0, screen_height);
  const int right = std::clamp(region.x + region.width, 0, screen_width);
  const int bottom = std::clamp(region.y + region.height, 0, screen_height);
  if (right <= left || bottom <= top) return std::nullopt;

  XErrorHandler previous = XSetErrorHandler(ignore_error);
  XImage* image = XGetImage(d, DefaultRootWindow(d), left, top, static_cast<unsigned>(right - left),
                            static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
  // X errors arrive asynchronously, so the sync must come before the previous handler is restored,
  // or the default handler would see the error and end the test program.
  XSync(d, False);
  XSetErrorHandler(previous);
  if (!image) return std::nullopt;
  ScreenPicture picture;
  picture.width = right - left;
  picture.height = bottom - top;
  picture.pixels.reserve(static_cast<std::size_t>(picture.width) * picture.height);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      // Each channel is scaled to 8 bits whatever the visual's depth, so comparisons against
      // 0..255 colours hold.
      picture.pixels.push_back(channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8 |
                               channel(p, image->blue_mask));
    }
  XDestroyImage(image);
  return picture;
}

unsigned long focused_x_window() {
  DisplayHandle display = open_display();
  if (!display) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display.get(), &focus, &revert);
  // Both None (0) and PointerRoot come back as 0, meaning no single window has the focus.
  return focus == PointerRoot ? 0 : focus;
}

bool ask_to_close(unsigned long window) {
  DisplayHandle display = open_display();
  if (!display) return false;
  Display* d = display.get();
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XErrorHandler previous = XSetErrorHandler(ignore_error);
  const Status sent = XSendEvent(d, window, False, NoEventMask, &event);
  XSync(d, False);
  XSetErrorHandler(previous);
  // True says only that the event was sent, not that the window closed.
  return sent != 0;
}

std::optional<std::pair<int, int>> pointer_position() {
  DisplayHandle display = open_display();
  if (!display) return std::nullopt;
  Window root = 0, child = 0;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  if (!XQueryPointer(display.get(), DefaultRootWindow(display.get()), &root, &child, &x, &y, &wx, &wy, &mask))
    return std::nullopt;
  return std::pair{x, y};
}
