// The folder under the captures, each platform's own way: where a capture
// is written before it has its name, how it is made durable, and how it
// gets its name without replacing anything (capture_files.h builds the
// captures on these). Defined once per platform: app/linux/ (O_TMPFILE,
// linkat, renameat2, open file description locks), app/windows/ (a hidden
// file held open against other games, MoveFileExW) and app/browser/ (the
// page's folder in memory). File descriptors are the C library's; paths
// are relative to the working folder, in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

// True if anything is under the name: a file, a folder, a link to nowhere.
bool capture_name_taken(const char* path);

// Opens a file with no name at all in the working folder, for writing in
// binary; -1 with errno set if there is none (EOPNOTSUPP, EISDIR or
// EINVAL where the platform or the filesystem has no such files).
int open_unnamed_capture();

// Creates `name` for writing in binary, exclusively (-1 with EEXIST if it is
// there), hidden from file managers, and held against other games' sweeps
// for as long as it is open; -1 with EEXIST as well if a sweep took it
// between its creation and its hold.
int create_hidden_capture(const char* name);

// The process id a hidden name carries.
int own_process_id();

// write(2): how many of `size` bytes went; -1 with errno set.
long write_capture_bytes(int fd, const uint8_t* data, size_t size);

// Makes what is written durable: with `whole`, the file's size and times as
// well as its bytes. False with errno set; EINVAL for a file that cannot
// be flushed at all.
bool flush_capture(int fd, bool whole);

// Gives the file open on `*fd`, under the hidden name `temp` (empty for
// an unnamed file), its final name `path`, never replacing anything there:
// -1 with EEXIST if the name is taken, then the file stays as it was under
// its old name (or none). On success `temp` is emptied. The platform may
// close the file on the way, either way (then `*fd` is -1).
int name_capture(int* fd, char* temp, const char* path);

void close_capture(int fd);
void remove_capture_name(const char* name);

// Removes the leftover at `name`, a hidden name of a game that is gone
// (process_gone, platform.h), unless it is not a plain file or some game
// still holds it (create_hidden_capture).
void remove_leftover_unless_held(const char* name);

// Calls `visit(name, data)` for every name in the working folder.
void visit_working_folder(void (*visit)(const char* name, void* data), void* data);
