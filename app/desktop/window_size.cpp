// F11 is the desktop's fullscreen key (GNOME, KDE, browsers), Alt+Enter the
// games' one; neither is a key of the game. Fullscreen is the desktop's own
// (a borderless window over the whole output), never a change of video
// mode, so leaving it gives back the window as it was.
#include "app/desktop/window_size.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>

#include "app/app_state.h"
#include "raylib.h"

namespace {

// Counted by the event watch, on whichever thread queues the event.
std::atomic<int> fullscreen_presses;

// The window manager tells the frame it puts around the window only once it
// has taken the window in, a few events after it opened; the fit waits for
// that, or for this many frames where no one ever tells (no window manager,
// or Wayland, whose title bar is the window's own).
constexpr int FRAMES_TO_WAIT_FOR_FRAME = 60;

struct WorkAreaFit {
  bool done;
  int frames_waited;
};

WorkAreaFit work_area_fit;

// Small enough for any panel-less corner of a desktop, large enough that
// the picture in it is still a picture.
constexpr int MINIMUM_WIDTH = 320;
constexpr int MINIMUM_HEIGHT = 180;

}  // namespace

void ask_for_resizable_window() { SetConfigFlags(FLAG_WINDOW_RESIZABLE); }

void limit_window_size() {
  SDL_SetWindowMinimumSize(static_cast<SDL_Window*>(GetWindowHandle()), MINIMUM_WIDTH, MINIMUM_HEIGHT);
}

void fit_window_to_work_area() {
  if (work_area_fit.done) return;
  auto* window = static_cast<SDL_Window*>(GetWindowHandle());
  // The frame the window manager put around the window; none is known
  // where the window system does not say.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  const bool framed = top + left + bottom + right > 0;
  if (!framed && ++work_area_fit.frames_waited < FRAMES_TO_WAIT_FOR_FRAME) return;
  work_area_fit.done = true;
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0) return;
  SDL_Rect area{};
  if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window), &area) != 0) return;
  const int room_width = area.w - left - right;
  const int room_height = area.h - top - bottom;
  if (room_width >= app.width && room_height >= app.height) return;
  // The largest 16:9 that fits both ways.
  const int width = std::max(MINIMUM_WIDTH, std::min(room_width, room_height * app.width / app.height));
  const int height = std::max(MINIMUM_HEIGHT, width * app.height / app.width);
  SDL_SetWindowSize(window, width, height);
  SDL_SetWindowPosition(window, area.x + left + (room_width - width) / 2, area.y + top + (room_height - height) / 2);
}

void note_fullscreen_key(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN || event.key.repeat) return;
  const SDL_Keycode symbol = event.key.keysym.sym;
  const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
  if (symbol == SDLK_F11 || (alt && (symbol == SDLK_RETURN || symbol == SDLK_KP_ENTER))) ++fullscreen_presses;
}

void apply_fullscreen_keys() {
  for (int n = fullscreen_presses.exchange(0); n > 0; --n) ToggleBorderlessWindowed();
}
