// A thread that takes none of the signals that end the game: those are for
// the threads that act on them (SDL's handlers, the watchdog), not for one
// that may sit in a write to a folder that hangs, for good.
#include <signal.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "app/desktop/desktop_platform.h"

// The thread starts with every signal blocked, as it inherits the mask of
// the thread that makes it.
bool start_quiet_thread(std::thread* thread, void (*work)(void*), void* data) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  int error = 0;
  try {
    *thread = std::thread(work, data);
  } catch (const std::system_error& failure) {
    error = failure.code().value();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (error) errno = error;
  return error == 0;
}
