#include "app/capture/capture_files.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/capture/capture_storage.h"
#include "app/platform.h"

CapturePath capture_path(CaptureKind kind, int64_t number) {
  CapturePath path{};
  std::snprintf(path.data(), path.size(),
                kind == CAPTURE_SCREENSHOT ? "screenshot%03" PRId64 ".png" : "screenrec%03" PRId64 ".gif", number);
  return path;
}

// Anything under the name counts, a link to nowhere too: it is not ours.
static int64_t first_free_number(CaptureKind kind, int64_t number) {
  while (capture_name_taken(capture_path(kind, number).data())) ++number;
  return number;
}

CapturePath next_capture_path(CaptureKind kind, int64_t counter) {
  return capture_path(kind, first_free_number(kind, counter));
}

static bool no_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Hidden, so a file manager does not show a capture before it is whole.
// The name carries our process id, so that a game of a release before the
// lock can tell, from the same PID namespace, whether this game still runs.
static int open_temporary_name(CapturePath* temp) {
  static int64_t serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(temp->data(), temp->size(), ".orvanel-%d-%" PRId64 ".part", own_process_id(), serial++);
    const int fd = create_hidden_capture(temp->data());
    if (fd < 0 && errno == EEXIST) continue;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

bool open_hidden_capture_file(CaptureFile* file) {
  file->writer = nullptr;
  file->fd = open_temporary_name(&file->temp);
  if (file->fd < 0) file->temp = CapturePath{};
  return file->fd >= 0;
}

bool open_capture_file(CaptureFile* file) {
  file->temp = CapturePath{};
  file->writer = nullptr;
  file->fd = open_unnamed_capture();
  if (file->fd < 0 && no_unnamed_files(errno)) return open_hidden_capture_file(file);
  return file->fd >= 0;
}

bool write_fully(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const long written = write_capture_bytes(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = EIO;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

void write_capture_in_background(CaptureFile* file) {
  // Without a writer (no thread could be had) the game writes the file
  // itself, as it would have.
  if (!file->writer) file->writer = start_capture_writer(file->fd);
}

bool write_capture(CaptureFile* file, std::vector<uint8_t>* bytes) {
  if (file->writer) return capture_writer_take(file->writer, bytes);
  const bool written = write_fully(file->fd, bytes->data(), bytes->size());
  bytes->clear();
  if (written) capture_step_done(0);
  return written;
}

// A number as printf writes it (digits, no sign, no leading zero, at most
// 18 digits), read from *text and stepped over; -1 if there is none.
static int64_t read_number(const char** text) {
  const char* at = *text;
  int64_t value = 0;
  int digits = 0;
  while (*at >= '0' && *at <= '9' && digits < 19) {
    value = value * 10 + (*at++ - '0');
    ++digits;
  }
  if (digits == 0 || digits > 18 || (digits > 1 && **text == '0')) return -1;
  *text = at;
  return value;
}

static bool skip(const char** text, const char* expected) {
  const size_t length = std::strlen(expected);
  if (std::strncmp(*text, expected, length) != 0) return false;
  *text += length;
  return true;
}

// The process id a temporary name of ours carries, or -1 for any name that
// is not exactly one we make.
static int temporary_name_owner(const char* name) {
  if (!skip(&name, ".orvanel-")) return -1;
  const int64_t pid = read_number(&name);
  if (pid <= 0 || pid > INT32_MAX || !skip(&name, "-") || read_number(&name) < 0) return -1;
  if (!skip(&name, ".part") || *name != '\0') return -1;
  return static_cast<int>(pid);
}

// A process that is gone from here, and a file no one holds: a game of an
// earlier release, which takes no hold, is told apart by the first; one
// that looks gone because it runs elsewhere, by the second.
static void remove_if_leftover(const char* name, void*) {
  const int owner = temporary_name_owner(name);
  if (owner < 0 || owner == own_process_id()) return;
  if (!process_gone(owner)) return;
  remove_leftover_unless_held(name);
}

void remove_leftover_temporary_files() { visit_working_folder(remove_if_leftover, nullptr); }

// Makes what is written durable; the time the flush took is this folder's
// pace, which the shutdown waits for.
static bool flush_to_disk(int fd) {
  const auto start = std::chrono::steady_clock::now();
  if (!flush_capture(fd, true) && errno != EINVAL) return false;
  capture_step_done(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  return true;
}

bool save_capture_file(CaptureFile* file, CaptureKind kind, int64_t* counter, CapturePath* path) {
  int64_t number = first_free_number(kind, *counter);
  *path = capture_path(kind, number);
  // Every byte is written, then the data reaches the disk before the name
  // does, so a power cut leaves either no file or a whole one.
  bool saved = true;
  if (file->writer) {
    saved = finish_capture_writer(file->writer);
    file->writer = nullptr;
  }
  saved = saved && flush_to_disk(file->fd);
  // Bounded, so that a folder filling up with files as fast as we look
  // cannot keep us here.
  for (int attempt = 0; saved && attempt < 1000; ++attempt) {
    if (name_capture(&file->fd, file->temp.data(), path->data()) == 0) {
      capture_step_done(0);
      *counter = number + 1;
      // Nothing is left to report once the data is durable and named.
      if (file->fd >= 0) close_capture(file->fd);
      file->fd = -1;
      remove_leftover_temporary_files();
      return true;
    }
    if (errno != EEXIST) break;
    number = first_free_number(kind, number + 1);
    *path = capture_path(kind, number);
  }
  const int error = errno;
  discard_capture_file(file);
  errno = error;
  return false;
}

void discard_capture_file(CaptureFile* file) {
  if (file->writer) {
    // The writer may be inside a write or a flush that a hanging folder
    // never lets go of; on some filesystems closing the file or removing
    // its name would wait for that too. It does both when it is back.
    abandon_capture_writer(file->writer, file->temp.data());
    file->writer = nullptr;
    file->fd = -1;
    file->temp = CapturePath{};
    return;
  }
  if (file->fd >= 0) close_capture(file->fd);
  file->fd = -1;
  if (file->temp[0] != '\0') remove_capture_name(file->temp.data());
  file->temp = CapturePath{};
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
