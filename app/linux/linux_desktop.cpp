// The desktop on Linux: X11 or Wayland, picked from what the session
// names; the window fitted, watched and given its icons as those window
// systems need; its fullscreen as an X window manager keeps it.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_state.h"
#include "app/capture/recording_handover.h"
#include "app/desktop/desktop_platform.h"
#include "app/desktop/window_size.h"
#include "app/linux/display_loss.h"
#include "app/linux/hangup_signal.h"
#include "app/linux/wayland_room_probe.h"
#include "app/linux/wayland_scale_probe.h"
#include "app/linux/window_icon.h"
#include "app/linux/x11_fullscreen.h"

namespace {

constexpr const char* NO_DISPLAY_LINE =
    "orvanel: cannot open a window: no display (set DISPLAY or WAYLAND_DISPLAY to a running desktop)";

// A launcher handed the game the connection to the compositor, read before
// the window opens: the Wayland library forgets the variable once it has
// taken the connection.
bool handed_connection = false;

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// A launcher may hand the game a Wayland connection it made, as a socket
// in WAYLAND_SOCKET, in place of a name to connect to.
bool has_wayland() { return is_set("WAYLAND_DISPLAY") || is_set("WAYLAND_SOCKET"); }

bool has_display() { return is_set("DISPLAY") || has_wayland(); }

// The window systems the session names. Where both are there (a Wayland
// desktop with XWayland), X11 comes first while every output of the
// compositor is unscaled: there the compositor draws the title bar in the
// desktop's own style, as SDL 2 itself prefers. On a scaled output (200 %,
// or a fractional setting, which the compositor offers as the next whole
// scale) an X11 window is drawn at scale 1 and blown up blurred, so Wayland
// comes first, where the window draws at the output's own resolution. Wayland
// alone gets its title bar from libdecor's plugin, which the package depends
// on. A connection a launcher handed over can be taken only once, and is
// meant for the window: the scale is not asked on it, and Wayland comes first.
const char* display_drivers() {
  if (!has_wayland()) return "x11";
  if (!is_set("DISPLAY")) return "wayland";
  if (is_set("WAYLAND_SOCKET")) return "wayland,x11";
  return wayland_output_scale() > 1 ? "wayland,x11" : "x11,wayland";
}

// Docks and task switchers match a window to its menu entry by the X11
// WM_CLASS or the Wayland app_id; SDL takes both from these variables, else
// from the executable's name, which a packager may change.
void name_window_class() {
  setenv("SDL_VIDEO_X11_WMCLASS", ORVANEL_APP_ID, 1);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", ORVANEL_APP_ID, 1);
}

// On Wayland, before the window's first frame: no window manager's frame to
// wait for, as the compositor tells the room now or never, and sized before
// its first picture the window is placed by the compositor at the size it
// keeps. A connection a launcher handed over is SDL's alone, not asked.
void fit_window_at_opening() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "wayland") != 0) return;
  stop_fitting_to_work_area();
  int room_width = 0, room_height = 0;
  if (handed_connection || !wayland_room_for_window(app.width, app.height, &room_width, &room_height)) return;
  fit_window_into_room(room_width, room_height);
}

}  // namespace

bool choose_window_system() {
  if (!has_display()) {
    std::fprintf(stderr, "%s\n", NO_DISPLAY_LINE);
    return false;
  }
  // Only the window systems the session names: otherwise SDL tries Wayland
  // on an X11 desktop (and complains), and with no reachable display at all
  // falls back to an invisible off-screen window.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, display_drivers());
  name_window_class();
  handed_connection = is_set("WAYLAND_SOCKET");
  return true;
}

void report_no_window(const char* cause) {
  if (!cause) {
    std::fprintf(stderr, "%s\n", NO_DISPLAY_LINE);
    return;
  }
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!display || !*display) display = std::getenv("DISPLAY");
  std::fprintf(stderr, "orvanel: cannot open a %dx%d window with OpenGL 3.3 on display %s: %s\n", app.width,
               app.height, display ? display : "(none)", cause);
}

void watch_desktop(SDL_Window* window) {
  fit_window_at_opening();
  end_on_hangup();
  watch_display(window);
  set_window_icon();
}

bool desktop_gone() { return display_lost(); }

int desktop_gone_status() { return EXIT_FAILURE; }

void stop_watching_desktop() { stop_watching_display(); }

// On X11 the window manager's own word; elsewhere (Wayland) SDL's flag,
// which there follows every change the compositor makes.
bool shown_fullscreen(SDL_Window* window) {
  const int by_window_manager = x11_window_fullscreen(window);
  if (by_window_manager >= 0) return by_window_manager == 1;
  return sdl_shown_fullscreen(window);
}

// X11: the window manager toggles from the state it knows, which SDL's
// flag may not (SDL would also undo a maximised window on the way out).
void toggle_fullscreen(SDL_Window* window) {
  if (!x11_toggle_fullscreen(window)) sdl_toggle_fullscreen(window);
}

// Sleeps on the display's connection, so a broken one is seen at once. A
// main thread inside the library's end of drawing may then never come back
// (a compositor's death can leave it spinning in the title bar's plugin),
// and it has nothing of ours to finish there but the recording: the game
// ends now rather than spin until the deadline.
void watchdog_wait(int milliseconds) {
  if (wait_for_display_loss(milliseconds) && display_lost()) end_process_if_main_thread_held(EXIT_FAILURE);
}
