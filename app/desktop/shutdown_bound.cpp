#include "app/desktop/shutdown_bound.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

struct Deadline {
  bool set;
  Clock::time_point at;
  int status;
  const char* why;
};

struct ShutdownBound {
  std::mutex lock;  // guards the fields below
  Deadline firm;
  Deadline stalled;      // moved on by each step of a save
  double slowest_flush;  // seconds, of any flush of a capture seen so far
};

ShutdownBound bound;

Clock::time_point from_now(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void set_earliest(Deadline* deadline, Clock::time_point at, int status, const char* why) {
  if (deadline->set && deadline->at <= at) return;
  *deadline = Deadline{true, at, status, why};
}

double allowance_locked() {
  return std::clamp(2 * bound.slowest_flush, SHUTDOWN_BOUND_SECONDS, SLOW_SAVE_MOST_SECONDS);
}

}  // namespace

void bound_shutdown(int status, double seconds, const char* why) {
  const Clock::time_point at = from_now(seconds);
  std::lock_guard<std::mutex> hold(bound.lock);
  set_earliest(&bound.firm, at, status, why);
}

void bound_stalled_shutdown(int status, const char* why) {
  std::lock_guard<std::mutex> hold(bound.lock);
  set_earliest(&bound.stalled, from_now(allowance_locked()), status, why);
}

void shutdown_moved(double flush_seconds) {
  std::lock_guard<std::mutex> hold(bound.lock);
  bound.slowest_flush = std::max(bound.slowest_flush, flush_seconds);
  if (bound.stalled.set) bound.stalled.at = std::max(bound.stalled.at, from_now(allowance_locked()));
}

double save_allowance() {
  std::lock_guard<std::mutex> hold(bound.lock);
  return allowance_locked();
}

bool shutdown_overdue(int* status, const char** why) {
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> hold(bound.lock);
  for (const Deadline* deadline : {&bound.firm, &bound.stalled}) {
    if (!deadline->set || now < deadline->at) continue;
    *status = deadline->status;
    *why = deadline->why;
    return true;
  }
  return false;
}
