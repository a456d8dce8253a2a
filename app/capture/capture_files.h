// Names, files and timing of the F12 screenshots and Ctrl+F12 recordings:
// the part of screen capture that needs no window.
//
// A capture is written where no one can see it (an unnamed file in the
// working folder, or a hidden temporary name beside the captures where the
// platform or the filesystem has no unnamed files), made durable, and only
// then given its final name, exclusively (capture_storage.h has each
// platform's way). So whatever ends the game, a power cut included, a name
// like screenrec004.gif only ever holds a whole file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct CaptureWriter;

enum CaptureKind : int64_t { CAPTURE_SCREENSHOT, CAPTURE_RECORDING };

using CapturePath = std::array<char, 32>;

// "screenshot%03i.png" or "screenrec%03i.gif" for number n.
CapturePath capture_path(CaptureKind kind, int64_t number);

// The name the next capture of a kind would take, counting from `counter`
// (screenshots and recordings share one sequence). Moves nothing.
CapturePath next_capture_path(CaptureKind kind, int64_t counter);

// A capture being written.
struct CaptureFile {
  int fd;                 // open for writing; -1 while none is
  CapturePath temp;       // its hidden temporary name; empty for an unnamed file
  CaptureWriter* writer;  // writes it away from the caller (platform.h); null while the caller writes
};

// Opens a new, empty capture file in the working folder. False, with errno
// set, if none can be made.
bool open_capture_file(CaptureFile* file);

// The same under a hidden temporary name, created exclusively: what
// open_capture_file falls back to where the filesystem has no unnamed files.
// The file is held (locked, on Linux) for as long as it is open, so that no
// game anywhere (another PID namespace, another machine sharing the folder)
// takes it for one left over.
bool open_hidden_capture_file(CaptureFile* file);

// Writes all of `size` bytes, or returns false with errno set.
bool write_fully(int fd, const uint8_t* data, size_t size);

// From now on the file is written away from the caller, by the platform's
// capture writer, where one can be started; else the caller goes on
// writing it.
void write_capture_in_background(CaptureFile* file);

// Writes `*bytes` after what the file holds, at once or in the background,
// and empties the vector. False, with errno set, if this or an earlier
// write failed.
bool write_capture(CaptureFile* file, std::vector<uint8_t>* bytes);

// Waits for a writer in the background to write everything, makes the
// written file durable and links it under the first free name of its kind
// from `*counter` on, never replacing anything that is there; then moves
// the counter past that number and closes the file. On failure
// (errno set) the file is gone and the counter has not moved: no number is
// spent on a capture that does not exist. Either way `*path` is the name.
bool save_capture_file(CaptureFile* file, CaptureKind kind, int64_t* counter, CapturePath* path);

// Removes the hidden temporary files that games which ended before they
// could finish a capture left in the working folder (a crash, SIGKILL, or
// the shutdown's time bound), and only those: the file's name must be
// exactly one we make, no one may hold it, and the process it names
// must be gone from here (a game of a release before the lock holds none).
// Called after each capture saved; an unnamed file never needs it.
void remove_leftover_temporary_files();

// Drops an unfinished capture: nothing of it stays in the folder, once a
// writer in the background has come back from what it was doing.
void discard_capture_file(CaptureFile* file);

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
