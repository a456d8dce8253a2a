// The captures' folder on Linux: an unnamed file (O_TMPFILE) linked into
// place through /proc where the filesystem has them, else a hidden name
// held by an open file description's lock, renamed with RENAME_NOREPLACE
// where it has no hard links.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/capture/capture_storage.h"

// Readable by others like any picture the player saves, not private.
constexpr mode_t CAPTURE_MODE = 0666;

bool capture_name_taken(const char* path) {
  struct stat info {};
  return lstat(path, &info) == 0;
}

int open_unnamed_capture() { return open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, CAPTURE_MODE); }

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

// A leading dot hides the name from file managers.
int create_hidden_capture(const char* name) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, CAPTURE_MODE);
  if (fd < 0) return -1;
  // A sweep holds the file only for a moment: wait for the lock.
  lock_while_written(fd);
  if (still_named(fd, name)) return fd;
  close(fd);
  errno = EEXIST;
  return -1;
}

int own_process_id() { return static_cast<int>(getpid()); }

long write_capture_bytes(int fd, const uint8_t* data, size_t size) { return write(fd, data, size); }

bool flush_capture(int fd, bool whole) { return (whole ? fsync(fd) : fdatasync(fd)) == 0; }

static bool no_hard_links(int error) {
  return error == EPERM || error == EMLINK || error == ENOSYS || error == EOPNOTSUPP;
}

int name_capture(int* fd, char* temp, const char* path) {
  if (temp[0] == '\0') {
    // An unnamed file is linked through its descriptor; through /proc
    // because the direct way needs a privilege a player does not have.
    char proc_path[64];
    std::snprintf(proc_path, sizeof proc_path, "/proc/self/fd/%d", *fd);
    if (linkat(AT_FDCWD, proc_path, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return -1;
    return linkat(*fd, "", AT_FDCWD, path, AT_EMPTY_PATH);
  }
  if (link(temp, path) == 0) {
    unlink(temp);
    temp[0] = '\0';
    return 0;
  }
  if (!no_hard_links(errno)) return -1;
  if (renameat2(AT_FDCWD, temp, AT_FDCWD, path, RENAME_NOREPLACE) != 0) return -1;
  temp[0] = '\0';
  return 0;
}

void close_capture(int fd) { close(fd); }

void remove_capture_name(const char* name) { unlink(name); }

// The sweep's lock is a reader's, which needs the file open only for
// reading (one of another user's may not be writable), and is held across
// the removal, so a writer that created the file a moment ago waits for it
// and then sees its name is gone.
void remove_leftover_unless_held(const char* name) {
  struct stat named {};
  if (lstat(name, &named) != 0 || !S_ISREG(named.st_mode)) return;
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

void visit_working_folder(void (*visit)(const char* name, void* data), void* data) {
  DIR* folder = opendir(".");
  if (!folder) return;
  while (const dirent* entry = readdir(folder)) visit(entry->d_name, data);
  closedir(folder);
}
