// F11 is the desktop's fullscreen key (GNOME, KDE, browsers), Alt+Enter the
// games' one; neither is a key of the game. Fullscreen is the desktop's own
// (a borderless window over the whole output), never a change of video
// mode, so leaving it gives back the window as it was. The window manager
// changes it by itself too (its window menu, a tiling desktop's key), so
// the keys toggle the state the window is in, never one remembered here.
#include "app/desktop/window_size.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>

#include "app/app_state.h"
#include "app/desktop/desktop_platform.h"
#include "raylib.h"

namespace {

// Counted by the event watch, on whichever thread queues the event.
std::atomic<int> fullscreen_presses;

// The window manager tells the frame it puts around the window only once it
// has taken the window in, a few events after it opened; the fit waits for
// that, or for this many frames where no one ever tells.
constexpr int FRAMES_TO_WAIT_FOR_FRAME = 60;

// A window manager answers a fullscreen request within a few frames. Until
// it has (or for this many frames) the fit leaves the window alone: a size
// asked for on the way into fullscreen would be the one given back after.
constexpr int FRAMES_TO_WAIT_FOR_ANSWER = 30;

struct WorkAreaFit {
  bool done;
  int frames_waited;
};

WorkAreaFit work_area_fit;

struct FullscreenRequest {
  bool awaited;     // asked for, and the window not yet seen to change
  bool asked_from;  // whether it was fullscreen then
  int frames_waited;
};

FullscreenRequest fullscreen_request;

// libdecor (0.1) takes its title bar's height off a size the compositor
// gives only while it is drawing one. Out of fullscreen (no title bar)
// straight into maximised, the window would take the whole maximised
// height for its picture, and weston, which holds a maximised window to
// its size, would drop the game's connection. So on Wayland F11 takes a
// maximised window into fullscreen from its floating size, and maximises
// it again once it is floating again, its title bar drawn. On Windows the
// same steps give the player the same window back.
struct MaximisedBeforeFullscreen {
  bool wanted;
  int width, height;  // the window's size as last seen fullscreen
  int frames_out;     // since it was seen out of fullscreen at that size
};

MaximisedBeforeFullscreen maximised_before_fullscreen;

// Small enough for any panel-less corner of a desktop, large enough that
// the picture in it is still a picture.
constexpr int MINIMUM_WIDTH = 320;
constexpr int MINIMUM_HEIGHT = 180;

SDL_Window* game_window() { return static_cast<SDL_Window*>(GetWindowHandle()); }

bool awaiting_fullscreen_answer(SDL_Window* window) {
  if (!fullscreen_request.awaited) return false;
  if (shown_fullscreen(window) == fullscreen_request.asked_from &&
      ++fullscreen_request.frames_waited < FRAMES_TO_WAIT_FOR_ANSWER) {
    return true;
  }
  fullscreen_request.awaited = false;
  return false;
}

// Where content of room_width x room_height cannot hold the frame's size,
// the window takes the largest 16:9 size that fits, centred in `area` where
// the window system lets the game place its window.
void fit_into_room(SDL_Window* window, int room_width, int room_height, const SDL_Rect* area, int left, int top) {
  if (room_width >= app.width && room_height >= app.height) return;
  const int width = std::max(MINIMUM_WIDTH, std::min(room_width, room_height * app.width / app.height));
  const int height = std::max(MINIMUM_HEIGHT, width * app.height / app.width);
  SDL_SetWindowSize(window, width, height);
  if (area) {
    SDL_SetWindowPosition(window, area->x + left + (room_width - width) / 2,
                          area->y + top + (room_height - height) / 2);
  }
}

}  // namespace

void ask_for_resizable_window() { SetConfigFlags(FLAG_WINDOW_RESIZABLE); }

void limit_window_size() { SDL_SetWindowMinimumSize(game_window(), MINIMUM_WIDTH, MINIMUM_HEIGHT); }

void stop_fitting_to_work_area() { work_area_fit.done = true; }

void fit_window_into_room(int room_width, int room_height) {
  fit_into_room(game_window(), room_width, room_height, nullptr, 0, 0);
}

void fit_window_to_work_area() {
  if (work_area_fit.done) return;
  auto* window = game_window();
  // Fullscreen or maximised, the window manager sized the window itself;
  // the size to fit is the one it gives back when the window is next
  // windowed, however soon the player pressed F11.
  if (awaiting_fullscreen_answer(window)) return;
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED) != 0 || shown_fullscreen(window)) return;
  // The frame the window manager put around the window; none is known
  // where the window system does not say.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  const bool framed = top + left + bottom + right > 0;
  if (!framed && ++work_area_fit.frames_waited < FRAMES_TO_WAIT_FOR_FRAME) return;
  work_area_fit.done = true;
  SDL_Rect area{};
  if (SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window), &area) != 0) return;
  fit_into_room(window, area.w - left - right, area.h - top - bottom, &area, left, top);
}

void note_fullscreen_key(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN || event.key.repeat) return;
  const SDL_Keycode symbol = event.key.keysym.sym;
  const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
  if (symbol == SDLK_F11 || (alt && (symbol == SDLK_RETURN || symbol == SDLK_KP_ENTER))) ++fullscreen_presses;
}

namespace {

void maximise_again_after_fullscreen(SDL_Window* window) {
  MaximisedBeforeFullscreen& before = maximised_before_fullscreen;
  if (!before.wanted) return;
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0) {
    before = MaximisedBeforeFullscreen{true, width, height, 0};
    return;
  }
  // SDL leaves its fullscreen flag at once, its size only once the
  // compositor has sent the floating one.
  if (width == before.width && height == before.height && ++before.frames_out < FRAMES_TO_WAIT_FOR_ANSWER) return;
  before.wanted = false;
  SDL_MaximizeWindow(window);
}

}  // namespace

bool sdl_shown_fullscreen(SDL_Window* window) { return (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0; }

void apply_fullscreen_keys() {
  auto* window = game_window();
  maximise_again_after_fullscreen(window);
  // Two presses between frames leave the window as it was.
  if (fullscreen_presses.exchange(0) % 2 == 0) return;
  fullscreen_request = FullscreenRequest{true, shown_fullscreen(window), 0};
  toggle_fullscreen(window);
}

void sdl_toggle_fullscreen(SDL_Window* window) {
  const Uint32 flags = SDL_GetWindowFlags(window);
  if ((flags & SDL_WINDOW_FULLSCREEN) != 0) {
    SDL_SetWindowFullscreen(window, 0);
    return;
  }
  if ((flags & SDL_WINDOW_MAXIMIZED) != 0) {
    maximised_before_fullscreen = MaximisedBeforeFullscreen{true, 0, 0, 0};
    SDL_RestoreWindow(window);
  }
  SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}
