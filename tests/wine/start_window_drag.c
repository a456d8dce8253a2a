// Starts a drag of the game's window, as a press on its title bar does on
// Windows: DefWindowProc then runs the move loop inside the game's own
// message handling, and the game's frame loop waits until the button is
// released. Wine's X11 driver runs that loop too, for as long as the X
// pointer's button stays down, and hands the window's moving to the window
// manager. The Wine tests (tests/wine/wine_tests.py) press the button on
// the window first, so the game's thread knows it is down.
//
// Usage: start_window_drag.exe   (exit status 1 if there is no game window)
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
  (void)instance;
  (void)previous;
  (void)command_line;
  (void)show;
  HWND game = FindWindowW(NULL, L"Orvanel - Quarmel21 - Dravimo");
  if (!game) return 1;
  return PostMessageW(game, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0) ? 0 : 1;
}
