// The desktop on Windows: one window system, no display to pick or lose;
// the lines a player would not see from a program started from the Start
// menu shown in a message box too; fullscreen as SDL keeps it, which
// Windows tells it of. (Windows' own header stays out of this file: its
// names clash with the library's.)
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "app/app_state.h"
#include "app/desktop/desktop_platform.h"
#include "app/desktop/window_size.h"
#include "app/windows/console.h"
#include "app/windows/message_box.h"
#include "app/windows/session_end.h"

// There is one window system and it is always there; the console the game
// was started from, if any, gets its lines.
bool choose_window_system() {
  attach_to_starting_console();
  return true;
}

void report_no_window(const char* cause) {
  if (cause) {
    std::fprintf(stderr, "orvanel: cannot open a %dx%d window with OpenGL 3.3: %s\n", app.width, app.height, cause);
  } else {
    cause = "No display to show it on.";
    std::fprintf(stderr, "orvanel: cannot open a window: no display\n");
  }
  std::fflush(stderr);
  // The library made the window before the context it could not get, and
  // leaves it: an empty window beside the box would only puzzle.
  if (auto* window = static_cast<SDL_Window*>(GetWindowHandle())) SDL_HideWindow(window);
  show_start_up_failure(cause);
}

// The window's icons are the program's own: SDL gives its window class the
// first icon of the executable's resources, which holds every size.
void watch_desktop(SDL_Window* window) { watch_session_end(window); }

bool desktop_gone() { return session_ending(); }

// Logging off or shutting down is the player's own doing.
int desktop_gone_status() { return EXIT_SUCCESS; }

void stop_watching_desktop() { stop_watching_session_end(); }

// Windows tells SDL of every change of the window it makes, so SDL's flag
// is the window's state, and SDL's toggle the one to use.
bool shown_fullscreen(SDL_Window* window) { return sdl_shown_fullscreen(window); }

void toggle_fullscreen(SDL_Window* window) { sdl_toggle_fullscreen(window); }
