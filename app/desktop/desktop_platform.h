// What each desktop does its own way around the SDL window, frames and
// sound that both share (app/desktop/): Linux's in app/linux/ (X11 or
// Wayland, PulseAudio, signals), Windows' in app/windows/ (its console,
// its session, WASAPI). The build compiles one.
#pragma once

#include <atomic>
#include <thread>

struct SDL_Window;

// -- the window ---------------------------------------------------------------

// Before the window opens: picks the window system SDL is to use and the
// names it gives the window. False, after one line on stderr, where the
// session has none to show a window on.
bool choose_window_system();

// The window could not be opened: SDL's `cause`, or, when null, SDL found
// no display and fell back to one no player can see. One line on stderr;
// Windows shows it in a message box too, since a program started from the
// Start menu has no terminal.
void report_no_window(const char* cause);

// Right after the window opened, before its first frame: what the desktop
// does around it (Linux: the fit to a Wayland compositor's room, SIGHUP,
// the watch on the display's connection, the window's icons at every size;
// Windows: the watch on the session's end, the icons being the program's
// own resources already).
void watch_desktop(SDL_Window* window);

// True once the desktop itself has gone from under the game (Linux: the X
// server or the Wayland compositor closed the connection; Windows: the
// session is ending). The game then ends, and leaves its window alone. Any
// thread; never blocks.
bool desktop_gone();

// The status the game ends with once desktop_gone(): a display that went
// away is a failure, a session that ends is not.
int desktop_gone_status();

// Before the game closes its own window: the window's end is no loss.
void stop_watching_desktop();

// Fullscreen as the desktop shows it, and the desktop's own way to toggle
// it from whatever it is now (X11: the window manager's state, which SDL
// does not follow; elsewhere SDL's, window_size.h).
bool shown_fullscreen(SDL_Window* window);
void toggle_fullscreen(SDL_Window* window);

// -- ending ---------------------------------------------------------------------

// Once the window is open, as the watchdog starts: the platform's requests
// to end the game (Linux: SIGINT and SIGTERM, left to SDL's handlers as
// well; Windows: Ctrl+C or Ctrl+Break in the console it was started from,
// and that console closing) each end the frame loop as the close button
// does, and are noted with note_quit_request (watchdog.h).
void watch_quit_requests();

// The watchdog's pause between two looks at the shutdown's bound, up to
// `milliseconds`: on Linux a wait on the display's connection, which ends
// the game at once if it breaks while the main thread is held inside the
// library; on Windows a wait on the console's request to end.
void watchdog_wait(int milliseconds);

// Starts `work(data)` on a thread of its own that takes none of the
// requests to end the game meant for the threads that act on them: it may
// sit in a write to a folder that hangs, for good. False, with errno set,
// if no thread could be had.
bool start_quiet_thread(std::thread* thread, void (*work)(void*), void* data);

// -- sound ----------------------------------------------------------------------

// Opens the audio device and says nothing either way; true if there is
// one. At start-up, and for trying again after a device was lost.
bool open_audio_device_quietly();

// Closes a device whose sound has stopped, from the thread that recovers
// it; the mixer's own thread may be asleep in a wait that only the close
// can end.
void close_audio_device_waking_mixer();

// What became of a stream whose mixer has gone quiet.
enum StreamVerdict {
  STREAM_GONE,     // the device is lost: close it, and open one again
  STREAM_HELD,     // the stream is there but held (a suspended sink): it comes back by itself
  STREAM_WAITING,  // the stream is there and its output runs: it has not started yet
};

// Asks the sound system about the game's stream, off the main thread; may
// take a couple of seconds, or until `give_up`.
StreamVerdict ask_about_quiet_stream(const std::atomic<bool>& give_up);

inline constexpr const char* NO_AUDIO_DEVICE_LINE = "orvanel: no audio device found; playing without sound";
