#include "app/windows/session_end.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>

#include "app/capture/recording_handover.h"
#include "app/desktop/shutdown_bound.h"

namespace {

struct SessionWatch {
  HWND window;
  WNDPROC sdl_procedure;  // SDL's own, which every message goes on to
  std::atomic<bool> ending;
};

SessionWatch session_watch = {nullptr, nullptr, false};

// The window's messages arrive on the main thread, inside SDL's look at
// the window's queue, which is inside the library's end of drawing or
// another of its calls: there the frame loop cannot be left, and after the
// answer Windows may end the process at any moment. So the game ends here:
// the recording finished, within the bound, and nothing else of the game's
// shutdown is needed.
LRESULT CALLBACK watch_messages(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ENDSESSION && wparam) {
    session_watch.ending.store(true);
    bound_stalled_shutdown(EXIT_SUCCESS, "the session ended before the recording was saved; ending without it");
    end_process_from_inside_library(EXIT_SUCCESS);
  }
  return CallWindowProcW(session_watch.sdl_procedure, window, message, wparam, lparam);
}

}  // namespace

void watch_session_end(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return;
  session_watch.window = info.info.win.window;
  session_watch.sdl_procedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(session_watch.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watch_messages)));
  if (!session_watch.sdl_procedure) session_watch.window = nullptr;
}

bool session_ending() { return session_watch.ending.load(); }

// SDL's own procedure back, before SDL takes the window down.
void stop_watching_session_end() {
  if (!session_watch.window) return;
  SetWindowLongPtrW(session_watch.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(session_watch.sdl_procedure));
  session_watch.window = nullptr;
}
