// Whether another game that left a file behind still runs.
#include <signal.h>

#include <cerrno>

#include "app/platform.h"

// A process of another user answers EPERM: it is there, so not gone.
bool process_gone(int pid) { return kill(pid, 0) != 0 && errno == ESRCH; }
