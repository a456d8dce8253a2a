// Names and timing of the F12 screenshots and Ctrl+F12 recordings: the
// part of screen capture that needs no window.
#pragma once

#include <array>
#include <cstdint>

enum CaptureKind : int64_t { CAPTURE_SCREENSHOT, CAPTURE_RECORDING };

using CapturePath = std::array<char, 32>;

// "screenshot%03i.png" or "screenrec%03i.gif" for number n.
CapturePath capture_path(CaptureKind kind, int64_t number);

// The first number from `*counter` on whose file does not exist yet; moves
// the counter past it, so screenshots and recordings share one sequence.
int64_t next_capture_number(CaptureKind kind, int64_t* counter);

// Creates the next free capture file for writing, exclusively: a file that
// appears between the check for a free number and the creation (or a link
// left under that name) is never opened, and the next number is tried.
// Returns the open descriptor and fills `*path`, or -1 with errno set.
int create_capture_file(CaptureKind kind, int64_t* counter, CapturePath* path);

// Recording runs at ten frames a second of frame time.
inline constexpr float GIF_FRAME_INTERVAL = 0.1f;

struct GifClock {
  float since_capture;  // seconds since the last captured frame
  float budget;         // frame time not yet spent on captures
};

// Adds a frame's dt; true when a frame is due. Then `*delay` is the time
// that passed since the previous capture, which the previous frame is shown
// for in the file.
bool gif_frame_due(GifClock* clock, float dt, float* delay);
