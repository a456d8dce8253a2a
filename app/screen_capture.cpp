/*
 * Saves the drawn frame as a PNG on F12, and starts or stops a GIF recording when left Control is
 * held too. A recorded frame is held back until the next one is due, because only then is its
 * delay known: each grab is preceded by writing the frame before it, and stopping writes the last.
 * Pixels are read back from the screen, so the frame's drawing must come before
 * handle_screen_capture.
 */
#include "app/screen_capture.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "app/app_state.h"
#include "app/capture_files.h"
#include "app/gif_writer.h"
#include "app/input_snapshot.h"
#include "app/platform.h"
#include "raylib.h"
#include "rlgl.h"

namespace {

struct Recording {
  GifWriter* writer;            // null while not recording
  std::vector<uint8_t> pending; // last captured frame, written once its delay is known
  bool has_pending;
  GifClock clock;
  CapturePath path;
};

struct CaptureState {
  int64_t counter;  // shared by screenshots and recordings
  Recording recording;
};

// Static storage starts zeroed, so the writer is null and no recording runs until one is asked
// for.
CaptureState capture;

void write_pending(float delay) {
  Recording& r = capture.recording;
  // Nothing is held before the first grab of a recording, or after a grab that was rejected.
  if (r.has_pending) gif_add_frame(r.writer, r.pending.data(), delay);
  r.has_pending = false;
}

void grab_frame_into_pending() {
  // rlgl queues draws in a batch; without this flush the read would miss those still waiting.
  rlDrawRenderBatchActive();
  Image image = LoadImageFromScreen();
  ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  Recording& r = capture.recording;
  const size_t bytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
  // The writer was opened for exactly app.width x app.height, so a failed read or a picture of
  // another size is dropped.
  if (image.data && image.width == app.width && image.height == app.height && r.pending.size() == bytes) {
    const auto* pixels = static_cast<const uint8_t*>(image.data);
    r.pending.assign(pixels, pixels + bytes);
    r.has_pending = true;
  }
  UnloadImage(image);
}

bool write_all(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    // One write may take only part of the data: if 600 of 1000 bytes go out, the next turn sends
    // the other 400.
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

void take_screenshot() {
  rlDrawRenderBatchActive();
  Image image = LoadImageFromScreen();
  // Encoded in memory and written to a file we create ourselves: the
  // library's own export would replace a file of the same name.
  int size = 0;
  unsigned char* png = ExportImageToMemory(image, ".png", &size);
  UnloadImage(image);
  CapturePath path{};
  const int fd = png ? create_capture_file(CAPTURE_SCREENSHOT, &capture.counter, &path) : -1;
  const bool written = fd >= 0 && write_all(fd, png, static_cast<size_t>(size));
  // Closes even after a failed write, so the descriptor is not leaked; close itself can also
  // report a write error.
  const bool closed = fd >= 0 && close(fd) == 0;
  if (!written || !closed) {
    // A cut-short PNG is of no use to anyone; the next F12 takes a new number.
    if (fd >= 0) unlink(path.data());
    std::fprintf(stderr, "orvanel: cannot save a screenshot%s%s\n", fd >= 0 ? " as " : "", path.data());
  } else {
    deliver_capture(path.data());
  }
  MemFree(png);
}

void start_recording() {
  CapturePath path{};
  const int fd = create_capture_file(CAPTURE_RECORDING, &capture.counter, &path);
  Recording& r = capture.recording;
  r.writer = fd >= 0 ? gif_open(fd, app.width, app.height) : nullptr;
  r.path = path;
  if (!r.writer) {
    std::fprintf(stderr, "orvanel: cannot create %s\n", path.data());
    return;
  }
  // Sized before the first grab, which compares its byte count with this: 3,686,400 at 1280 x 720.
  r.pending.assign(static_cast<size_t>(app.width) * static_cast<size_t>(app.height) * 4, 0);
  r.has_pending = false;
  r.clock = GifClock{0, 0};
}

void stop_recording() {
  Recording& r = capture.recording;
  // No later frame will set the last one's delay, so it gets the time since its capture.
  write_pending(r.clock.since_capture);
  if (!gif_close(r.writer)) std::fprintf(stderr, "orvanel: the recording could not be written in full\n");
  r.writer = nullptr;
  deliver_capture(r.path.data());
  r.pending = {};
}

void draw_recording_marker() {
  // Blinks every half second, like the library's own marker did.
  if (static_cast<int>(GetTime() / 0.5) % 2 == 1) {
    DrawCircle(30, app.height - 20, 10, MAROON);
    DrawText("GIF RECORDING", 50, app.height - 25, 10, RED);
  }
}

}  // namespace

void handle_screen_capture(float dt) {
  if (key_went_down(KEY_F12)) {
    if (IsKeyDown(KEY_LEFT_CONTROL)) {
      if (capture.recording.writer) stop_recording();
      else start_recording();
    } else {
      take_screenshot();
    }
  }
  Recording& r = capture.recording;
  if (!r.writer) return;
  float delay = 0;
  if (gif_frame_due(&r.clock, dt, &delay)) {
    write_pending(delay);
    grab_frame_into_pending();
  }
  // Drawn after the grab, so the marker stays out of the recorded picture.
  draw_recording_marker();
}

void finish_screen_capture() {
  if (capture.recording.writer) stop_recording();
}
