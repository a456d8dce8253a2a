// The recording's hand-over between the main thread and a thread that ends
// the process: only the thread that holds the recording gets a turn at it,
// and another thread finishes it only where the main thread left it whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "app/capture/recording_handover.h"
#include "app/capture/screen_capture.h"

// The game's recording needs a window; here finishing one is a line on
// stderr, which the death tests look for.
void finish_screen_capture(const RecordingTurn&) { std::fputs("recording finished\n", stderr); }

namespace {

template <typename Work>
void on_another_thread(Work work) {
  std::thread(work).join();
}

TEST(RecordingHandoverDeathTest, OnlyTheThreadThatHoldsTheRecordingGetsATurn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  hold_recording_on_this_thread();
  finish_screen_capture(recording_turn());
  // The line names the caller's position, as a bad index does.
  EXPECT_DEATH(on_another_thread([] { finish_screen_capture(recording_turn()); }),
               "recording_handover_test\\.cpp:[0-9]+:.*does not hold it");
  // Inside the library's end of drawing the main thread has let go of it.
  EXPECT_DEATH(
      {
        enter_presenting();
        finish_screen_capture(recording_turn());
      },
      "recording_handover_test\\.cpp:[0-9]+:.*does not hold it");
  enter_presenting();
  leave_presenting();
  finish_screen_capture(recording_turn());
}

TEST(RecordingHandoverDeathTest, AnotherThreadFinishesTheRecordingOnlyWhereTheMainThreadLeftItWhole) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  hold_recording_on_this_thread();
  // Held inside the end of drawing: the other thread takes the recording,
  // finishes it with a turn of its own, and ends the process.
  EXPECT_EXIT(
      {
        enter_presenting();
        on_another_thread([] { end_process_if_main_thread_held(4); });
      },
      testing::ExitedWithCode(4), "recording finished");
  EXPECT_EXIT(
      {
        enter_presenting();
        on_another_thread([] { end_process_from_another_thread(5); });
      },
      testing::ExitedWithCode(5), "recording finished");
  // Running a frame, the main thread may be halfway through the recording:
  // it is left as it is, and only a bound that is overdue ends the game.
  on_another_thread([] { end_process_if_main_thread_held(4); });
  EXPECT_EXIT(on_another_thread([] { end_process_from_another_thread(6); }), testing::ExitedWithCode(6), "^$");
  // Xlib's handler, on the main thread inside the library, finishes it itself.
  EXPECT_EXIT(end_process_from_inside_library(7), testing::ExitedWithCode(7), "recording finished");
  EXPECT_EXIT(
      {
        enter_presenting();
        end_process_from_inside_library(8);
      },
      testing::ExitedWithCode(8), "recording finished");
}

}  // namespace
