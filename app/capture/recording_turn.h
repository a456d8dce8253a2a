// A turn at the screen recording: proof, for the recording's entries
// (screen_capture.h), that the calling thread holds the recording at this
// moment. Only recording_turn() in recording_handover.h makes one, after
// checking the calling thread, so no entry is reached without that check.
#pragma once

#include <source_location>

class RecordingTurn {
 public:
  // Used where it is made, never kept for later.
  RecordingTurn(const RecordingTurn&) = delete;
  RecordingTurn& operator=(const RecordingTurn&) = delete;

 private:
  RecordingTurn() = default;
  friend RecordingTurn recording_turn(const std::source_location& where);
};
