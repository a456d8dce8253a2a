/* A test's hand on the game's frame loop, from outside the game: preloaded
 * into it (LD_PRELOAD), this wraps SDL_GL_SwapWindow, through which the
 * library shows each frame, and holds one swap as a window being dragged, a
 * stalled driver or a starved process holds a frame on a player's desktop.
 *
 *   HOLD_FRAMES_REQUEST  a file: when it appears, the next swap removes it
 *                        and waits HOLD_FRAMES_SECONDS (default 1.5)
 *   HOLD_FRAMES_LOG      a file: each hold, once over, appends a line
 *                        "START END", wall-clock seconds, so the test knows
 *                        it happened and when
 *
 * Built by the tests only; the game knows nothing of it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef struct SDL_Window SDL_Window;
typedef void (*SwapWindow)(SDL_Window *window);

static double wall_seconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

/* Sleeps the whole time, whatever signals the game takes meanwhile. */
static void hold_for(double seconds) {
  struct timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += (time_t)seconds;
  until.tv_nsec += (long)((seconds - (double)(time_t)seconds) * 1e9);
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, NULL) == EINTR) {
  }
}

static void hold_if_asked(void) {
  const char *request = getenv("HOLD_FRAMES_REQUEST");
  if (!request || unlink(request) != 0) return; /* no request waiting */
  const char *seconds_text = getenv("HOLD_FRAMES_SECONDS");
  const double seconds = seconds_text ? atof(seconds_text) : 1.5;
  const double start = wall_seconds();
  hold_for(seconds);
  const double end = wall_seconds();
  const char *log_path = getenv("HOLD_FRAMES_LOG");
  FILE *log = log_path ? fopen(log_path, "a") : NULL;
  if (log) {
    fprintf(log, "%.6f %.6f\n", start, end);
    fclose(log);
  }
}

void SDL_GL_SwapWindow(SDL_Window *window) {
  static SwapWindow swap_window;
  if (!swap_window) swap_window = (SwapWindow)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
  hold_if_asked();
  swap_window(window);
}
