// The captures' folder in a page: emscripten's in-memory files, which only
// this game writes to and which have no unnamed files. A capture is written
// under a hidden name and then given its own, by a link where the folder
// makes one, else by a rename after a look, which nothing can race here.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/capture/capture_storage.h"

bool capture_name_taken(const char* path) {
  struct stat info {};
  return lstat(path, &info) == 0;
}

int open_unnamed_capture() {
  errno = EOPNOTSUPP;
  return -1;
}

int create_hidden_capture(const char* name) { return open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); }

int own_process_id() { return static_cast<int>(getpid()); }

long write_capture_bytes(int fd, const uint8_t* data, size_t size) { return write(fd, data, size); }

bool flush_capture(int fd, bool) { return fsync(fd) == 0; }

static bool no_hard_links(int error) {
  return error == EPERM || error == EMLINK || error == ENOSYS || error == EOPNOTSUPP;
}

int name_capture(int*, char* temp, const char* path) {
  if (link(temp, path) == 0) {
    unlink(temp);
    temp[0] = '\0';
    return 0;
  }
  if (!no_hard_links(errno)) return -1;
  if (capture_name_taken(path)) {
    errno = EEXIST;
    return -1;
  }
  if (rename(temp, path) != 0) return -1;
  temp[0] = '\0';
  return 0;
}

void close_capture(int fd) { close(fd); }

void remove_capture_name(const char* name) { unlink(name); }

// Nothing in a page holds a file: a game that left one is gone with its
// page (process_gone, platform_browser.cpp, says none ever is).
void remove_leftover_unless_held(const char* name) { unlink(name); }

void visit_working_folder(void (*visit)(const char* name, void* data), void* data) {
  DIR* folder = opendir(".");
  if (!folder) return;
  while (const dirent* entry = readdir(folder)) visit(entry->d_name, data);
  closedir(folder);
}
