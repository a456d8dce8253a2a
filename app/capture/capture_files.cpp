#include "app/capture/capture_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "app/platform.h"

CapturePath capture_path(CaptureKind kind, int64_t number) {
  CapturePath path{};
  std::snprintf(path.data(), path.size(),
                kind == CAPTURE_SCREENSHOT ? "screenshot%03" PRId64 ".png" : "screenrec%03" PRId64 ".gif", number);
  return path;
}

// Anything under the name counts, a link to nowhere too: it is not ours.
static bool name_taken(const char* path) {
  struct stat info {};
  return lstat(path, &info) == 0;
}

static int64_t first_free_number(CaptureKind kind, int64_t number) {
  while (name_taken(capture_path(kind, number).data())) ++number;
  return number;
}

CapturePath next_capture_path(CaptureKind kind, int64_t counter) {
  return capture_path(kind, first_free_number(kind, counter));
}

// Readable by others like any picture the player saves, not private.
constexpr mode_t CAPTURE_MODE = 0666;

static int open_unnamed_file() {
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
  return open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, CAPTURE_MODE);
#else
  errno = EOPNOTSUPP;
  return -1;
#endif
}

static bool no_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Held from the file's creation to its close: a lock is what tells a
// capture being written from one left over, wherever the game writing it
// runs. Its process id cannot: a game in another PID namespace (a container,
// a sandbox) or on another machine sharing the folder looks gone from here.
// An open file description's lock, so that no other descriptor of ours
// closing lets it go; over NFS it is a byte-range lock, which a write lock
// needs the file open for writing to take. Where the folder has no locks,
// none is held, and no game can take one to remove the file either.
static void lock_while_written(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  while (fcntl(fd, F_OFD_SETLKW, &lock) != 0 && errno == EINTR) {
  }
}

// Whether the file open on `fd` is still the one under `name`: a sweep
// that opened it in the moment between its creation and its lock, and
// found it free, has removed it. False only when the name is gone or names
// another file; a folder that cannot say is taken at its word.
static bool still_named(int fd, const char* name) {
  struct stat held {}, named {};
  if (fstat(fd, &held) != 0) return true;
  if (lstat(name, &named) != 0) return errno != ENOENT;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Hidden, so a file manager does not show a capture before it is whole.
// The name carries our process id, so that a game of a release before the
// lock can tell, from the same PID namespace, whether this game still runs.
static int open_temporary_name(CapturePath* temp) {
  static int64_t serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::snprintf(temp->data(), temp->size(), ".orvanel-%d-%" PRId64 ".part", static_cast<int>(getpid()), serial++);
    const int fd = open(temp->data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, CAPTURE_MODE);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    // A sweep holds the file only for a moment: wait for the lock.
    lock_while_written(fd);
    if (still_named(fd, temp->data())) return fd;
    close(fd);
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
  file->fd = open_unnamed_file();
  if (file->fd < 0 && no_unnamed_files(errno)) return open_hidden_capture_file(file);
  return file->fd >= 0;
}

bool write_fully(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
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

static bool no_hard_links(int error) {
  return error == EPERM || error == EMLINK || error == ENOSYS || error == EOPNOTSUPP;
}

// Gives the temporary name's file the final name, never replacing one.
static int rename_exclusively(const char* from, const char* to) {
#if defined(__EMSCRIPTEN__)
  // The page's in-memory folder has no hard links and nothing but the game
  // writes there, so a check before the rename cannot be raced.
  if (name_taken(to)) {
    errno = EEXIST;
    return -1;
  }
  return rename(from, to);
#else
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#endif
}

static int link_into_place(CaptureFile* file, const char* path) {
  if (file->temp[0] == '\0') {
    // An unnamed file is linked through its descriptor; through /proc
    // because the direct way needs a privilege a player does not have.
    char proc_path[64];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", file->fd);
    if (linkat(AT_FDCWD, proc_path, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return -1;
    return linkat(file->fd, "", AT_FDCWD, path, AT_EMPTY_PATH);
  }
  if (link(file->temp.data(), path) == 0) {
    unlink(file->temp.data());
    file->temp = CapturePath{};
    return 0;
  }
  if (!no_hard_links(errno)) return -1;
  if (rename_exclusively(file->temp.data(), path) != 0) return -1;
  file->temp = CapturePath{};
  return 0;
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
static pid_t temporary_name_owner(const char* name) {
  if (!skip(&name, ".orvanel-")) return -1;
  const int64_t pid = read_number(&name);
  if (pid <= 0 || pid > INT32_MAX || !skip(&name, "-") || read_number(&name) < 0) return -1;
  if (!skip(&name, ".part") || *name != '\0') return -1;
  return static_cast<pid_t>(pid);
}

// Removes the file under `name`, which lstat found to be `named`, if no
// one holds its lock. The sweep's lock is a reader's, which needs the file
// open only for reading (one of another user's may not be writable), and
// is held across the removal, so a writer that created the file a moment
// ago waits for it and then sees its name is gone.
static void remove_unless_held(const char* name, const struct stat& named) {
  const int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
      fcntl(fd, F_OFD_SETLK, &lock) == 0)
    unlink(name);
  close(fd);
}

void remove_leftover_temporary_files() {
  DIR* folder = opendir(".");
  if (!folder) return;
  while (const dirent* entry = readdir(folder)) {
    const pid_t owner = temporary_name_owner(entry->d_name);
    if (owner < 0 || owner == getpid()) continue;
    // A process that is gone from here, and a lock no one holds: a game of
    // an earlier release, which takes no lock, is told apart by the first;
    // one that looks gone because it runs elsewhere, by the second.
    if (!process_gone(owner)) continue;
    struct stat info {};
    if (lstat(entry->d_name, &info) == 0 && S_ISREG(info.st_mode)) remove_unless_held(entry->d_name, info);
  }
  closedir(folder);
}

// Makes what is written durable; the time the flush took is this folder's
// pace, which the shutdown waits for.
static bool flush_to_disk(int fd) {
  const auto start = std::chrono::steady_clock::now();
  if (fsync(fd) != 0 && errno != EINVAL) return false;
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
    if (link_into_place(file, path->data()) == 0) {
      capture_step_done(0);
      *counter = number + 1;
      // Nothing is left to report once the data is durable and named.
      close(file->fd);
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
  if (file->fd >= 0) close(file->fd);
  file->fd = -1;
  if (file->temp[0] != '\0') unlink(file->temp.data());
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
