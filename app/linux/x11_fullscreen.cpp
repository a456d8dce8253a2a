// Kept apart from the library's code: Xlib's names clash with raylib's.
#include "app/linux/x11_fullscreen.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// _NET_WM_STATE's actions, as the window manager specification numbers them.
constexpr long NET_WM_STATE_TOGGLE = 2;
// The request comes from an application, not from a pager or task bar.
constexpr long SOURCE_APPLICATION = 1;

// Fills both outputs only on success. The display is SDL's own connection, so callers must not
// close it.
bool x11_window(SDL_Window* window, Display** display, Window* x_window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *x_window = info.info.x11.window;
  return true;
}

}  // namespace

// Reads the window's state list and looks for the fullscreen atom in it. A missing or unreadable
// property counts as 0, not -1.
int x11_window_fullscreen(SDL_Window* window) {
  Display* display = nullptr;
  Window x_window = 0;
  if (!x11_window(window, &display, &x_window)) return -1;
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* value = nullptr;
  int found = 0;
  // The length is in 32-bit units, so this reads at most 64 atoms.
  if (XGetWindowProperty(display, x_window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &left, &value) ==
          Success &&
      value) {
    // Xlib returns format 32 items as longs, 8 bytes each on 64-bit Linux, which is the size of an
    // Atom.
    const auto* atoms = reinterpret_cast<const Atom*>(value);
    for (unsigned long i = 0; i < count; ++i) {
      if (atoms[i] == fullscreen) found = 1;
    }
    XFree(value);
  }
  return found;
}

// True means the request was sent, not that the state has changed: no answer is awaited.
bool x11_toggle_fullscreen(SDL_Window* window) {
  Display* display = nullptr;
  Window x_window = 0;
  if (!x11_window(window, &display, &x_window)) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = x_window;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = NET_WM_STATE_TOGGLE;
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
  // The message has room for a second state to change; 0 says there is none.
  event.xclient.data.l[2] = 0;
  event.xclient.data.l[3] = SOURCE_APPLICATION;
  // It goes to the root window, where the window manager listens with these masks; the event's
  // window field names the one to change.
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // Without this the request could wait in Xlib's buffer until some later call sends it.
  XFlush(display);
  return true;
}
