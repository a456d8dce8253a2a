// A broken connection shows on its socket as a hang-up (the other end
// closed it: the server or compositor died or shut down), which can be
// watched from any thread without reading from it. Xlib meets the same end
// on the main thread as a fatal I/O error, from which it lets no one return.
#include "app/linux/display_loss.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/capture/recording_handover.h"
#include "app/desktop/shutdown_bound.h"

namespace {

enum LossReport { NOT_REPORTED, REPORTING, REPORTED };

struct DisplayWatch {
  std::atomic<int> fd;  // the connection's socket; -1 when not watched
  const char* server;   // "the X server" or "the Wayland compositor"
  char name[128];       // the display's name
  std::atomic<bool> lost;
  std::atomic<int> report;  // LossReport
};

DisplayWatch display_watch = {-1, "", "", false, NOT_REPORTED};

// Long enough for a line to reach a terminal or a pipe that is being read;
// short against the time the game has left.
constexpr auto REPORT_WAIT = std::chrono::milliseconds(200);

// One line, from whichever thread finds the loss first; then the game has
// less than a second to end. Another thread that finds it meanwhile may be
// on its way to ending the process, so it waits for the line to be out:
// ended halfway through the first thread's write, the game would leave
// nothing but a failure status.
void report_loss() {
  display_watch.lost.store(true);
  int state = NOT_REPORTED;
  if (display_watch.report.compare_exchange_strong(state, REPORTING)) {
    std::fprintf(stderr, "orvanel: the display went away: %s %s closed the connection\n", display_watch.server,
                 display_watch.name);
    display_watch.report.store(REPORTED);
    bound_shutdown(EXIT_FAILURE, DISPLAY_LOSS_BOUND_SECONDS, nullptr);
    return;
  }
  const auto until = std::chrono::steady_clock::now() + REPORT_WAIT;
  while (display_watch.report.load() != REPORTED && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
}

bool hung_up(int milliseconds) {
  const int fd = display_watch.fd.load();
  if (fd < 0) {
    if (milliseconds > 0) poll(nullptr, 0, milliseconds);
    return false;
  }
  pollfd watched = {fd, 0, 0};
  if (poll(&watched, 1, milliseconds) <= 0) return false;
  // Only a hang-up: an invalid descriptor means the game closed it itself.
  return (watched.revents & (POLLHUP | POLLERR)) != 0 && display_watch.fd.load() == fd;
}

// Xlib calls this when the connection broke under a request, and exits if
// it returns; the main thread is inside the library's end of drawing, with
// the recording whole, unless the watchdog saw the hang-up first and is
// finishing it.
int end_on_x_io_error(Display*) {
  report_loss();
  end_process_from_inside_library(EXIT_FAILURE);
}

// SDL loads libwayland-client itself, privately; the same copy is reached
// here without linking it, so an X11-only machine needs no Wayland library.
int wayland_fd(wl_display* display) {
  void* wayland = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (!wayland) return -1;
  using GetFd = int (*)(wl_display*);
  const auto get_fd = reinterpret_cast<GetFd>(dlsym(wayland, "wl_display_get_fd"));
  return get_fd ? get_fd(display) : -1;
}

}  // namespace

void watch_display(void* sdl_window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!sdl_window || !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdl_window), &info)) return;
  if (info.subsystem == SDL_SYSWM_X11) {
    display_watch.server = "the X server";
    std::snprintf(display_watch.name, sizeof display_watch.name, "%s", DisplayString(info.info.x11.display));
    XSetIOErrorHandler(end_on_x_io_error);
    display_watch.fd.store(ConnectionNumber(info.info.x11.display));
  } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
    display_watch.server = "the Wayland compositor";
    const char* name = std::getenv("WAYLAND_DISPLAY");
    std::snprintf(display_watch.name, sizeof display_watch.name, "%s", name && *name ? name : "wayland-0");
    display_watch.fd.store(wayland_fd(info.info.wl.display));
  }
}

void stop_watching_display() { display_watch.fd.store(-1); }

bool display_lost() {
  // Once lost, every caller goes through the report too, so that none ends
  // the game before its line is out.
  if (display_watch.lost.load() || hung_up(0)) report_loss();
  return display_watch.lost.load();
}

bool wait_for_display_loss(int milliseconds) { return hung_up(milliseconds); }
