#include "app/linux/hangup_signal.h"

#include <signal.h>

#include <cerrno>

namespace {

// SDL turns SIGTERM into its quit event when the event loop next pumps;
// its handler only knows SIGINT and SIGTERM by number, so a hangup is
// passed on as the latter. raise() is safe in a handler.
void on_hangup(int) {
  const int saved = errno;
  raise(SIGTERM);
  errno = saved;
}

bool handled_by_default(int signal_number) {
  struct sigaction action {};
  if (sigaction(signal_number, nullptr, &action) != 0) return false;
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

bool handled_by_program(int signal_number) {
  struct sigaction action {};
  if (sigaction(signal_number, nullptr, &action) != 0) return false;
  return (action.sa_flags & SA_SIGINFO) != 0 || (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
}

}  // namespace

void end_on_hangup() {
  if (!handled_by_default(SIGHUP) || !handled_by_program(SIGTERM)) return;
  struct sigaction action {};
  action.sa_handler = on_hangup;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // as SDL does, so a wait the hangup breaks into ends too
  sigaction(SIGHUP, &action, nullptr);
}
