/*
 * Tries the X11 property first, with every size; if the window is not an X11 one, SDL gets the
 * single fallback picture instead. The caller's pixels are only read, and need to last no longer
 * than the call.
 */
#include "app/linux/window_icon_sdl.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace {

// _NET_WM_ICON: width, height, then the pixels as 0xAARRGGBB, for each size
// in turn.
bool set_x11_icons(SDL_Window* window, std::span<const IconPixels> icons) {
  SDL_SysWMinfo info;
  // SDL reads this version before it fills the struct, and refuses the query without it.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  std::vector<unsigned long> data;  // Xlib passes 32-bit items as longs
  for (const IconPixels& icon : icons) {
    data.push_back(static_cast<unsigned long>(icon.width));
    data.push_back(static_cast<unsigned long>(icon.height));
    const unsigned char* p = icon.rgba;
    for (int i = 0; i < icon.width * icon.height; ++i, p += 4) {
      // RGBA bytes 11 22 33 FF (hex) become 0xFF112233; the shifts make this independent of byte
      // order.
      data.push_back(static_cast<unsigned long>(p[3]) << 24 | static_cast<unsigned long>(p[0]) << 16 |
                     static_cast<unsigned long>(p[1]) << 8 | p[2]);
    }
  }
  Display* display = info.info.x11.display;
  const Atom net_wm_icon = XInternAtom(display, "_NET_WM_ICON", False);
  // The length counts items, not bytes: one 16 x 16 icon gives 2 + 256 = 258.
  XChangeProperty(display, info.info.x11.window, net_wm_icon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  XFlush(display);
  return true;
}

}  // namespace

void give_window_icons(void* sdl_window, std::span<const IconPixels> icons, const IconPixels& fallback) {
  auto* window = static_cast<SDL_Window*>(sdl_window);
  if (!window || set_x11_icons(window, icons)) return;
  // The surface borrows the fallback's pixels, so freeing it below leaves them to their owner.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(fallback.rgba), fallback.width, fallback.height,
                                         32, fallback.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}
