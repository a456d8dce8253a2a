// Whether another game that left a file behind still runs.
#include <windows.h>

#include "app/platform.h"

// A process of another user refuses the handle: it is there, so not gone.
// Windows names a process that is not there an invalid parameter.
bool process_gone(int pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}
