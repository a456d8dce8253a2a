// The captures' folder on Windows. A capture is written to a hidden file
// beside the captures, in binary (text mode would turn every byte 10 of a
// PNG into 13 10), held open with no sharing but reading, so no other game
// can remove or rename it meanwhile; flushed to the disk; then closed and
// moved to its final name with MoveFileExW, never replacing a file there
// (no MOVEFILE_REPLACE_EXISTING), and shown.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <string>

#include "app/capture/capture_storage.h"
#include "app/windows/wide_text.h"

namespace {

// Windows' word for a failure, as the C library's the shared code reads.
int error_number(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    default: return EIO;
  }
}

int fail_with_last_error() {
  errno = error_number(GetLastError());
  return -1;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

// A link to nowhere answers with the link's own attributes: it counts. A
// name Windows cannot say anything about counts too: it may be someone's.
bool capture_name_taken(const char* path) {
  if (GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// Windows has no file without a name.
int open_unnamed_capture() {
  errno = EOPNOTSUPP;
  return -1;
}

// A leading dot hides nothing on Windows: the attribute does. The handle is
// not inherited by programs the game might start, and shares only reading:
// Windows refuses to delete or rename the file while it is open, which is
// what keeps it from another game's sweep.
int create_hidden_capture(const char* name) {
  HANDLE file = CreateFileW(wide(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail_with_last_error();
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    errno = EMFILE;
  }
  return fd;
}

int own_process_id() { return static_cast<int>(GetCurrentProcessId()); }

long write_capture_bytes(int fd, const uint8_t* data, size_t size) {
  return _write(fd, data, static_cast<unsigned int>(size > INT_MAX ? INT_MAX : size));
}

// Windows flushes a file's data and its size together. A folder that
// cannot flush at all (some network shares) says so as a function it lacks.
bool flush_capture(int fd, bool) {
  if (FlushFileBuffers(handle_of(fd))) return true;
  const DWORD error = GetLastError();
  errno = error == ERROR_INVALID_FUNCTION ? EINVAL : error_number(error);
  return false;
}

// The move needs the file closed: the handle shares no deletion, which a
// rename is. The name is taken or not at the moment of the move itself, so
// a file that appeared since the free number was found is never replaced.
int name_capture(int* fd, char* temp, const char* path) {
  if (*fd >= 0) {
    _close(*fd);
    *fd = -1;
  }
  const std::wstring final_name = wide(path);
  if (!MoveFileExW(wide(temp).c_str(), final_name.c_str(), MOVEFILE_WRITE_THROUGH)) return fail_with_last_error();
  const DWORD attributes = GetFileAttributesW(final_name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(final_name.c_str(), attributes & ~FILE_ATTRIBUTE_HIDDEN);
  temp[0] = '\0';
  return 0;
}

void close_capture(int fd) { _close(fd); }

void remove_capture_name(const char* name) { DeleteFileW(wide(name).c_str()); }

// A game that still writes the file holds it open without sharing its
// deletion, and Windows refuses: the file stays.
void remove_leftover_unless_held(const char* name) {
  const std::wstring leftover = wide(name);
  const DWORD attributes = GetFileAttributesW(leftover.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return;
  DeleteFileW(leftover.c_str());
}

void visit_working_folder(void (*visit)(const char* name, void* data), void* data) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(L"*", FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    visit(narrow(found.cFileName).c_str(), data);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}
