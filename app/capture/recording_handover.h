// Who may touch the screen recording, and who finishes it when the game
// ends other than through its own shutdown. The main thread holds it, except
// while inside the library's end of drawing, where a lost display can keep
// it for good: there it has left the recording whole, and a thread that ends
// the process may take the recording over and finish it first. Once taken,
// the main thread never touches it again. The recording's writer thread
// (platform.h's capture writer) is never a holder: it touches only the
// bytes handed over to it and the file they go to.
#pragma once

#include <source_location>

#include "app/capture/recording_turn.h"

// At start-up, on the thread that runs the frames: it holds the recording.
void hold_recording_on_this_thread();

// The calling thread's turn at the recording, for one call of its entries.
// Ends the process with a line naming `where` if the thread does not hold
// the recording now (the main thread inside the end of drawing, or any
// thread once another took it over).
RecordingTurn recording_turn(const std::source_location& where = std::source_location::current());

// Around the library's end of drawing, on the main thread. leave_presenting
// does not return if another thread took the recording meanwhile: that
// thread is ending the process.
void enter_presenting();
void leave_presenting();

// From a thread other than the main one: ends the process with `status`,
// first finishing the recording if the main thread is held inside the end
// of drawing. Elsewhere the main thread may be halfway through a frame of
// it, and it is left as it is.
[[noreturn]] void end_process_from_another_thread(int status);

// The same, but only if the main thread is held inside the end of drawing;
// otherwise returns, and the main thread ends the game its own way.
void end_process_if_main_thread_held(int status);

// From the main thread inside a library that lets no one return (Xlib's
// fatal I/O error handler; the window's answer to Windows' end of the
// session, after which Windows ends the process): finishes the recording
// and ends the process with `status`, unless another thread took the
// recording first; then waits for that thread to end the process.
[[noreturn]] void end_process_from_inside_library(int status);
