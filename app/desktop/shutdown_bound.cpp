/*
 * Keeps one process-wide deadline, with its exit status and message, behind a mutex, so that one
 * thread can set it while another polls for its passing; nothing here ends the process.
 */
#include "app/desktop/shutdown_bound.h"

#include <chrono>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

struct ShutdownBound {
  std::mutex lock;  // guards the fields below
  bool bounded;
  Clock::time_point deadline;
  int status;
  const char* why;
};

ShutdownBound bound;

}  // namespace

void bound_shutdown(int status, double seconds, const char* why) {
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::lock_guard<std::mutex> hold(bound.lock);
  // Seconds count from each call: a bound of 3 gives way to one of 0.75 set a second later, due at
  // 1.75.
  if (bound.bounded && bound.deadline <= deadline) return;
  bound.bounded = true;
  bound.deadline = deadline;
  bound.status = status;
  bound.why = why;
}

bool shutdown_overdue(int* status, const char** why) {
  std::lock_guard<std::mutex> hold(bound.lock);
  if (!bound.bounded || Clock::now() < bound.deadline) return false;
  *status = bound.status;
  *why = bound.why;
  return true;
}
