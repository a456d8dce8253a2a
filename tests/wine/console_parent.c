// Starts a program in this console and writes its exit status to a file,
// as a player's cmd or PowerShell starts the game, for the Wine test of
// Ctrl+C (tests/wine/wine_tests.py). Ctrl+C in the console reaches every
// program attached to it: this one takes it and goes on waiting, so the
// status it writes is the game's own answer to it.
//
// Usage: console_parent.exe STATUS_FILE PROGRAM.exe
#include <stdio.h>
#include <windows.h>

static BOOL WINAPI keep_waiting(DWORD event) {
  (void)event;
  return TRUE;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: console_parent.exe STATUS_FILE PROGRAM.exe\n", stderr);
    return 2;
  }
  SetConsoleCtrlHandler(keep_waiting, TRUE);
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started;
  if (!CreateProcessA(argv[2], NULL, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &started)) {
    fprintf(stderr, "console_parent: cannot start %s (error %lu)\n", argv[2], GetLastError());
    return 1;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(started.hProcess, &status);
  FILE* out = fopen(argv[1], "w");
  if (!out) return 1;
  fprintf(out, "%lu\n", status);
  fclose(out);
  return 0;
}
