// Windows sends no request to end the game to a thread of the game's own:
// Ctrl+C comes on a thread Windows makes for it (console.cpp), the end of
// the session as a message to the window. Any thread is a quiet one.
#include <cerrno>
#include <system_error>
#include <thread>

#include "app/desktop/desktop_platform.h"

bool start_quiet_thread(std::thread* thread, void (*work)(void*), void* data) {
  try {
    *thread = std::thread(work, data);
  } catch (const std::system_error& failure) {
    errno = failure.code().value() ? failure.code().value() : EAGAIN;
    return false;
  }
  return true;
}
