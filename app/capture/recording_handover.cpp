#include "app/capture/recording_handover.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/capture/screen_capture.h"

namespace {

// Where the main thread is, as far as the recording is concerned.
enum MainThreadPlace { MAIN_RUNNING, MAIN_PRESENTING, RECORDING_TAKEN };

struct RecordingHandover {
  std::atomic<int> main_place;          // MainThreadPlace
  std::atomic<std::thread::id> holder;  // may touch the recording now; none while the main thread presents
  std::thread::id main_thread;
};

RecordingHandover handover;

// Moves the recording to the calling thread if the main thread is at `from`.
bool take_recording(int from) {
  if (!handover.main_place.compare_exchange_strong(from, RECORDING_TAKEN)) return false;
  handover.holder.store(std::this_thread::get_id());
  return true;
}

// Ends the process at once: no handlers, no destructors, nothing else of
// the game's run, since the thread the game runs on is elsewhere.
[[noreturn]] void end_now(int status) { std::_Exit(status); }

[[noreturn]] void finish_recording_and_end(int status) {
  finish_screen_capture(recording_turn());
  end_now(status);
}

// For a thread that must touch nothing more while another ends the process.
[[noreturn]] void wait_for_the_end() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

void hold_recording_on_this_thread() {
  handover.main_thread = std::this_thread::get_id();
  handover.main_place.store(MAIN_RUNNING);
  handover.holder.store(handover.main_thread);
}

RecordingTurn recording_turn(const std::source_location& where) {
  if (handover.holder.load() != std::this_thread::get_id()) {
    std::fprintf(stderr, "%s:%" PRIuLEAST32 ": %s: the recording touched by a thread that does not hold it now\n",
                 where.file_name(), where.line(), where.function_name());
    std::fflush(stderr);
    std::abort();
  }
  return RecordingTurn();
}

void enter_presenting() {
  handover.holder.store(std::thread::id());
  handover.main_place.store(MAIN_PRESENTING);
}

void leave_presenting() {
  int place = MAIN_PRESENTING;
  if (handover.main_place.compare_exchange_strong(place, MAIN_RUNNING)) {
    handover.holder.store(handover.main_thread);
    return;
  }
  // Another thread took the recording and is ending the process: the main
  // thread must touch nothing more.
  wait_for_the_end();
}

void end_process_from_another_thread(int status) {
  if (take_recording(MAIN_PRESENTING)) finish_recording_and_end(status);
  end_now(status);
}

void end_process_if_main_thread_held(int status) {
  if (take_recording(MAIN_PRESENTING)) finish_recording_and_end(status);
}

// The caller is the main thread, so only another thread's take-over can
// move it from where it is.
void end_process_from_inside_library(int status) {
  if (take_recording(MAIN_PRESENTING) || take_recording(MAIN_RUNNING)) finish_recording_and_end(status);
  wait_for_the_end();
}
