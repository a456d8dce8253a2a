// The desktop: an SDL window, frames capped by the library, captures left
// in the working directory, on Linux and Windows alike. Around the design's
// calls it keeps the game alive and its ending bounded: the watchdog, the
// sound device's recovery, the window at any size and high-density
// presentation, each in a file of its own here; what each desktop does
// its own way (the window system, its watches, signals or the console)
// is desktop_platform.h's.
#include "app/platform.h"

#include <SDL2/SDL.h>

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_state.h"
#include "app/capture/recording_handover.h"
#include "app/desktop/audio_recovery.h"
#include "app/desktop/desktop_platform.h"
#include "app/desktop/drawable_scale.h"
#include "app/desktop/shutdown_bound.h"
#include "app/desktop/watchdog.h"
#include "app/desktop/window_size.h"
#include "game/checked_index.h"
#include "raylib.h"

namespace {

constexpr int64_t LETTERS = 26;
constexpr int64_t ARROWS = 4;

// The arrows and the keypad's, in the rules' order (Up, Down, Left, Right).
constexpr std::array<std::array<SDL_Scancode, 2>, ARROWS> ARROW_KEYS = {{
    {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8},
    {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2},
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4},
    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6},
}};

// The library's errors, held back while the window is being made so that a
// failure can be reported as one line naming its cause.
struct StartupLog {
  bool holding;
  char last_error[256];
};

StartupLog startup_log;

// Left-button and letter presses the event watch counted: as SDL queues them,
// and those of the input the frame last collected. SDL calls the watch on
// whichever thread queues an event, so the queued counts are atomic.
struct WatchedPresses {
  std::atomic<int> queued_left;
  int collected_left;
  std::array<std::atomic<int>, LETTERS> queued_letters;  // 'a' to 'z'
  std::array<int, LETTERS> collected_letters;
  std::atomic<int> queued_enter;  // Enter and the keypad's, without Alt
  int collected_enter;
  // Up, Down, Left, Right: each time one went down or repeated.
  std::array<std::atomic<int>, ARROWS> queued_arrows;
  std::array<int, ARROWS> collected_arrows;
};

WatchedPresses watched_presses;

// The key that carries a letter: the one the layout puts the letter on, as
// the menu names it (Dvorak, AZERTY); where the layout has no key for it, as
// on a Cyrillic or Greek layout, the key in the letter's place on a US
// keyboard, which is where those keyboards print the Latin letter too.
SDL_Scancode letter_key(int64_t letter) {
  const SDL_Scancode by_layout = SDL_GetScancodeFromKey(SDLK_a + static_cast<SDL_Keycode>(letter));
  if (by_layout != SDL_SCANCODE_UNKNOWN) return by_layout;
  return static_cast<SDL_Scancode>(SDL_SCANCODE_A + letter);
}

// The letter (0 for 'a') a key counts as, or -1: its own letter where the
// layout gives it one; a key that gives none counts as its US place's
// letter only while no key of the layout carries that letter, so no letter
// is ever on two keys.
int64_t letter_of_key(const SDL_Keysym& key) {
  if (key.sym >= SDLK_a && key.sym <= SDLK_z) return key.sym - SDLK_a;
  if (key.scancode < SDL_SCANCODE_A || key.scancode > SDL_SCANCODE_Z) return -1;
  const int64_t letter = key.scancode - SDL_SCANCODE_A;
  return letter_key(letter) == key.scancode ? letter : -1;
}

// Sees every event as SDL takes it from the window system: on the desktop
// the one source of left presses, of Enter and of the arrows, since the
// library's own pressed query could see a press a frame late (its poll
// stopped early when a game controller was added, leaving the rest queued,
// until our patch to it) and would count it twice with ours.
// Letters are taken as letter_key says; the library maps keys by their
// position on a US keyboard only.
int count_press(void*, SDL_Event* event) {
  if (event->type == SDL_MOUSEBUTTONDOWN && event->button.button == SDL_BUTTON_LEFT) ++watched_presses.queued_left;
  if (event->type == SDL_KEYDOWN) {
    // A held arrow steps at the desktop's own repeat rate, every repeat
    // counted even when several come within one slow frame.
    for (int64_t step = 0; step < ARROWS; ++step) {
      for (const SDL_Scancode key : at(ARROW_KEYS, step)) {
        if (event->key.keysym.scancode == key) ++at(watched_presses.queued_arrows, step);
      }
    }
  }
  if (event->type == SDL_KEYDOWN && !event->key.repeat) {
    const int64_t letter = letter_of_key(event->key.keysym);
    if (letter >= 0) ++at(watched_presses.queued_letters, letter);
    // With Alt it is the fullscreen key (note_fullscreen_key), decided on
    // this same event, so no press is both.
    const SDL_Keycode symbol = event->key.keysym.sym;
    const bool alt = (event->key.keysym.mod & KMOD_ALT) != 0;
    if ((symbol == SDLK_RETURN || symbol == SDLK_KP_ENTER) && !alt) ++watched_presses.queued_enter;
  }
  note_fullscreen_key(*event);
  return 0;
}

void log_library_message(int level, const char* text, va_list args) {
  char message[256];
  std::vsnprintf(message, sizeof message, text, args);
  if (startup_log.holding) {
    std::snprintf(startup_log.last_error, sizeof startup_log.last_error, "%s", message);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", level >= LOG_FATAL ? "FATAL" : "ERROR", message);
}

}  // namespace

static bool open_sdl_window() {
  // The library's messages go through our callback from here on, for the
  // whole run: one line each, errors only.
  SetTraceLogCallback(log_library_message);
  // Asked first, so the player sees our one line rather than the display
  // libraries' own complaints.
  if (!choose_window_system()) return false;
  ask_for_full_density_drawable();
  ask_for_resizable_window();
  startup_log.holding = true;
  InitWindow(app.width, app.height, app.title);
  startup_log.holding = false;
  if (IsWindowReady()) {
    // With no display SDL quietly falls back to an invisible off-screen
    // driver: the game would run where no player can see it.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0)) {
      SDL_AddEventWatch(count_press, nullptr);
      limit_window_size();
      watch_desktop(static_cast<SDL_Window*>(GetWindowHandle()));
      return true;
    }
    CloseWindow();
    report_no_window(nullptr);
    return false;
  }
  // SDL knows the cause best (no display, no OpenGL 3.3 context, ...).
  const char* cause = SDL_GetError();
  if (!cause || !*cause) cause = startup_log.last_error;
  if (!*cause) cause = "unknown cause";
  report_no_window(cause);
  return false;
}

bool open_window() {
  if (!open_sdl_window()) return false;
  start_watchdog();
  return true;
}

void pace_frames() { SetTargetFPS(app.target_fps); }

void open_audio_device() {
  if (!open_audio_device_quietly()) std::fprintf(stderr, "%s\n", NO_AUDIO_DEVICE_LINE);
  watch_audio_mixer();
}

void begin_window_drawing() { begin_window_drawing_scaled(); }

// While the main thread is inside the library's end of drawing, where a
// lost display can keep it for good, the watchdog may finish the recording.
// The sound device is looked at once a frame, after the frame is shown.
void present_frame() {
  enter_presenting();
  end_window_drawing();
  leave_presenting();
  keep_audio_device();
}

// The library read the window system's queue as it ended drawing; the
// presses counted meanwhile are this frame's. The window's own keys act
// here too, between frames.
void collect_input() {
  apply_fullscreen_keys();
  fit_window_to_work_area();
  watched_presses.collected_left = watched_presses.queued_left.exchange(0);
  watched_presses.collected_enter = watched_presses.queued_enter.exchange(0);
  for (int64_t i = 0; i < ARROWS; ++i) {
    at(watched_presses.collected_arrows, i) = at(watched_presses.queued_arrows, i).exchange(0);
  }
  for (int64_t i = 0; i < LETTERS; ++i) {
    at(watched_presses.collected_letters, i) = at(watched_presses.queued_letters, i).exchange(0);
  }
}

bool left_button_went_down() { return watched_presses.collected_left > 0; }

bool enter_went_down() { return watched_presses.collected_enter > 0; }

int arrow_presses(int64_t step) { return at(watched_presses.collected_arrows, step); }

static bool is_letter(int letter) { return letter >= KEY_A && letter <= KEY_Z; }

bool letter_went_down(int letter) {
  return is_letter(letter) && at(watched_presses.collected_letters, letter - KEY_A) > 0;
}

// SDL's own record of the keys held, looked up by the key that carries the
// letter now.
bool letter_down(int letter) {
  if (!is_letter(letter)) return false;
  const SDL_Scancode key = letter_key(letter - KEY_A);
  int keys = 0;
  const Uint8* held = SDL_GetKeyboardState(&keys);
  return key > SDL_SCANCODE_UNKNOWN && key < keys && held[key] != 0;
}

// A recording saved on a slow folder keeps the game while its bytes keep
// reaching the disk; one that has stopped moving does not.
void begin_shutdown() {
  bound_stalled_shutdown(desktop_gone() ? desktop_gone_status() : EXIT_SUCCESS,
                         "saving the recording or closing the sound device and the window took too long; ending "
                         "without them");
}

void close_audio_device() { close_kept_audio_device(); }

// A window on a desktop that is gone is not closed: the window library
// would only meet the broken connection again, and might spin on it.
void close_window() {
  if (desktop_gone()) return;
  stop_watching_desktop();
  CloseWindow();
}

// The file is already where the player asked for it.
void deliver_capture(const char* path) { static_cast<void>(path); }
