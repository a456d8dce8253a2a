// Ctrl+C and Ctrl+Break in the console the game was started from, and that
// console closing, end the game as the close button does: the request goes
// to the frame loop as SDL's quit event, and to the watchdog, which bounds
// the ending from then on. Windows runs the handler on a thread of its own
// and, for a console that closes, ends the process once the handler
// returns; so there the handler returns only when the game has ended
// itself, within the bound.
#include "app/windows/console.h"

#include <SDL2/SDL.h>
#include <windows.h>

#include <cstdio>

#include "app/desktop/desktop_platform.h"
#include "app/desktop/watchdog.h"

namespace {

// Set once by each request, for the watchdog's wait: it looks at the bound
// at once rather than at its next round.
HANDLE request_arrived = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      note_quit_request();
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
      if (request_arrived) SetEvent(request_arrived);
      if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
      // The process ends as this returns: the game ends it first.
      for (;;) Sleep(INFINITE);
    }
    default:
      return FALSE;
  }
}

bool usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void attach_to_starting_console() {
  const bool stderr_goes_somewhere = usable(GetStdHandle(STD_ERROR_HANDLE));
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!stderr_goes_somewhere && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

// In front of the C library's own handler, which SDL set for SIGINT and
// which only asks the loop to end.
void watch_quit_requests() {
  request_arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void watchdog_wait(int milliseconds) {
  if (!request_arrived || WaitForSingleObject(request_arrived, static_cast<DWORD>(milliseconds)) == WAIT_FAILED) {
    Sleep(static_cast<DWORD>(milliseconds));
  }
}
