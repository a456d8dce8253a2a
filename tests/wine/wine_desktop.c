// Holds Wine's desktop for a whole test session (tests/harness/wine.py).
// Wine starts its desktop process (explorer.exe /desktop) with the first
// program of a prefix that makes a window, and ends it a while after the
// last window is gone; a game that starts while the desktop is still
// starting, or already ending, finds no display ("No displays available",
// "Invalid window"). The harness starts this first and waits for its line
// on stdout, so every game of the session meets a desktop that is up and
// stays up. Its window is never shown; wineserver -k ends it with the
// session.
#include <stdio.h>
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show) {
  (void)previous;
  (void)command_line;
  (void)show;
  WNDCLASSW window_class = {0};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"OrvanelWineDesktop";
  if (!RegisterClassW(&window_class)) return 1;
  // Making a window is what brings the desktop up; WS_POPUP without
  // WS_VISIBLE keeps it off the screen and out of the tests' pictures.
  HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, window_class.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, NULL,
                                NULL, instance, NULL);
  if (!window) return 1;
  puts("desktop ready");
  fflush(stdout);
  MSG message;
  while (GetMessageW(&message, NULL, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
