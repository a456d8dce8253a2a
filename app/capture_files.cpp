#include "app/capture_files.h"

#include <fcntl.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>

CapturePath capture_path(CaptureKind kind, int64_t number) {
  CapturePath path{};
  std::snprintf(path.data(), path.size(), kind == CAPTURE_SCREENSHOT ? "screenshot%03" PRId64 ".png"
                                                                     : "screenrec%03" PRId64 ".gif",
                number);
  return path;
}

static bool file_exists(const char* path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

int64_t next_capture_number(CaptureKind kind, int64_t* counter) {
  int64_t number = *counter;
  while (file_exists(capture_path(kind, number).data())) ++number;
  *counter = number + 1;
  return number;
}

int create_capture_file(CaptureKind kind, int64_t* counter, CapturePath* path) {
  // Bounded, so that a folder filling up with files as fast as we look
  // cannot keep us here.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    *path = capture_path(kind, next_capture_number(kind, counter));
    // Readable by others like any picture the player saves, not private.
    const int fd = open(path->data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool gif_frame_due(GifClock* clock, float dt, float* delay) {
  clock->since_capture += dt;
  clock->budget += dt;
  if (clock->budget < GIF_FRAME_INTERVAL) return false;
  // Keep the remainder so the average rate stays at ten a second, but never
  // bank more than one interval after a long stall.
  clock->budget -= GIF_FRAME_INTERVAL;
  if (clock->budget > GIF_FRAME_INTERVAL) clock->budget = 0;
  *delay = clock->since_capture;
  clock->since_capture = 0;
  return true;
}
