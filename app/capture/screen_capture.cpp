#include "app/capture/screen_capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/app_state.h"
#include "app/capture/capture_files.h"
#include "app/capture/gif_writer.h"
#include "app/input_snapshot.h"
#include "app/platform.h"
#include "raylib.h"
#include "rlgl.h"

namespace {

struct Recording {
  GifWriter* writer;  // null while not recording
  CaptureFile file;
  std::vector<uint8_t> pending;  // last captured frame, written once its delay is known
  bool has_pending;
  bool any_frame;  // a frame is in the file
  GifClock clock;
};

struct CaptureState {
  int64_t counter;  // shared by screenshots and recordings
  Recording recording;
};

CaptureState capture = {0, Recording{nullptr, CaptureFile{-1, {}, nullptr}, {}, false, false, {}}};

// One line: what could not be saved, where, and why.
void report_failure(const char* what, const CapturePath& path, int error) {
  std::error_code unknown;
  const std::filesystem::path where = std::filesystem::current_path(unknown);
  const std::string folder = unknown ? std::string("the working folder") : where.string();
  std::fprintf(stderr, "orvanel: cannot save %s%s in %s: %s\n", what, path.data(), folder.c_str(), std::strerror(error));
}

void end_recording() {
  Recording& r = capture.recording;
  r.writer = nullptr;
  r.pending = {};
  r.has_pending = false;
  r.any_frame = false;
}

// A recording whose file cannot be written stops at once, leaving nothing:
// a GIF cut short is of no use, and the player should not go on believing
// one is being made.
void abandon_recording(int error, const CapturePath& path) {
  Recording& r = capture.recording;
  if (r.writer) gif_close(r.writer);
  discard_capture_file(&r.file);
  report_failure("the recording ", path, error);
  end_recording();
}

void write_pending(float delay) {
  Recording& r = capture.recording;
  if (!r.has_pending) return;
  if (!gif_add_frame(r.writer, r.pending.data(), delay)) {
    const int error = errno;
    abandon_recording(error, next_capture_path(CAPTURE_RECORDING, capture.counter));
    return;
  }
  r.has_pending = false;
  r.any_frame = true;
}

void grab_frame_into_pending() {
  rlDrawRenderBatchActive();
  Image image = LoadImageFromScreen();
  ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  Recording& r = capture.recording;
  const size_t bytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4;
  if (image.data && image.width == app.width && image.height == app.height && r.pending.size() == bytes) {
    const auto* pixels = static_cast<const uint8_t*>(image.data);
    r.pending.assign(pixels, pixels + bytes);
    r.has_pending = true;
  }
  UnloadImage(image);
}

void take_screenshot() {
  rlDrawRenderBatchActive();
  Image image = LoadImageFromScreen();
  // Encoded in memory and written to a file of our own: the library's own
  // export would write in place and replace a file of the same name.
  int size = 0;
  unsigned char* png = ExportImageToMemory(image, ".png", &size);
  UnloadImage(image);
  CapturePath path = next_capture_path(CAPTURE_SCREENSHOT, capture.counter);
  CaptureFile file{-1, {}, nullptr};
  if (!png) {
    report_failure("", path, ENOMEM);
  } else if (!open_capture_file(&file) || !write_fully(file.fd, png, static_cast<size_t>(size)) ||
             !save_capture_file(&file, CAPTURE_SCREENSHOT, &capture.counter, &path)) {
    const int error = errno;
    discard_capture_file(&file);
    report_failure("", path, error);
  } else {
    deliver_capture(path.data());
  }
  MemFree(png);
}

// The recording's first frame is the one the chord was pressed on, taken at
// once, so a recording stopped a moment later (before the next frame is
// due) still holds a picture. Its header is written here, so a folder that
// cannot take even that is known before the marker shows; the rest is
// written and flushed to the disk away from the frames, so that a slow
// folder never holds them up and the last flush is short.
bool start_recording() {
  Recording& r = capture.recording;
  r.writer = nullptr;
  if (open_capture_file(&r.file)) r.writer = gif_open(&r.file, app.width, app.height);
  if (!r.writer) {
    const int error = errno;
    discard_capture_file(&r.file);
    report_failure("the recording ", next_capture_path(CAPTURE_RECORDING, capture.counter), error);
    return false;
  }
  write_capture_in_background(&r.file);
  r.pending.assign(static_cast<size_t>(app.width) * static_cast<size_t>(app.height) * 4, 0);
  r.has_pending = false;
  r.any_frame = false;
  r.clock = GifClock{0, 0};
  grab_frame_into_pending();
  return true;
}

void stop_recording() {
  Recording& r = capture.recording;
  write_pending(r.clock.since_capture);
  if (!r.writer) return;  // the last frame could not be written
  if (!r.any_frame) {
    // The screen could not be read even once: a GIF without a picture is
    // no recording.
    gif_close(r.writer);
    discard_capture_file(&r.file);
    std::fprintf(stderr, "orvanel: the recording caught no picture of the window; nothing was saved\n");
    end_recording();
    return;
  }
  CapturePath path = next_capture_path(CAPTURE_RECORDING, capture.counter);
  const bool written = gif_close(r.writer);
  r.writer = nullptr;
  if (!written || !save_capture_file(&r.file, CAPTURE_RECORDING, &capture.counter, &path)) {
    const int error = errno;
    abandon_recording(error, path);
    return;
  }
  deliver_capture(path.data());
  end_recording();
}

void draw_recording_marker() {
  // Blinks every half second, like the library's own marker did.
  if (static_cast<int>(GetTime() / 0.5) % 2 == 1) {
    DrawCircle(30, app.height - 20, 10, MAROON);
    DrawText("GIF RECORDING", 50, app.height - 25, 10, RED);
  }
}

// Left Ctrl was down at some moment of the input F12 went down in: held
// now, or gone down or up within it. A quick chord can come and go between
// two frames, or start in one and end in the next.
bool ctrl_in_chord() {
  return IsKeyDown(KEY_LEFT_CONTROL) || key_went_down(KEY_LEFT_CONTROL) || IsKeyReleased(KEY_LEFT_CONTROL);
}

}  // namespace

void handle_screen_capture(const RecordingTurn&, float dt) {
  bool started = false;
  if (key_went_down(KEY_F12)) {
    if (ctrl_in_chord()) {
      if (capture.recording.writer)
        stop_recording();
      else
        started = start_recording();
    } else {
      take_screenshot();
    }
  }
  Recording& r = capture.recording;
  if (!r.writer) return;
  float delay = 0;
  // The frame just taken is shown from now on: the time before it is not
  // its own.
  if (!started && gif_frame_due(&r.clock, dt, &delay)) {
    write_pending(delay);
    if (!r.writer) return;
    grab_frame_into_pending();
  }
  draw_recording_marker();
}

void finish_screen_capture(const RecordingTurn&) {
  if (capture.recording.writer) stop_recording();
}
