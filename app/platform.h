// What the desktop and the browser do differently, each defined once per
// platform: in app/desktop/ (an SDL window on Linux or Windows, which the
// desktop keeps alive through lost devices and ends in bounded time;
// platform_desktop.cpp, sound_is_on in audio_recovery.cpp, the capture
// writer in capture_writer.cpp, each desktop's own part behind
// desktop_platform.h in app/linux/ and app/windows/) and in
// app/browser/platform_browser.cpp (the page's canvas, WebGL 2). The build
// compiles one. Each platform also has its own process entry, main.cpp in
// its folder, which drives the frames.
#pragma once

#include <cstdint>
#include <vector>

// Creates the app.width x app.height window titled app.title. False, after
// one line on stderr naming the cause, if there is none to draw in. The
// desktop also gives the window its icon, watches its display's connection,
// starts the watchdog that bounds every ending, and takes SIGHUP as a
// request to quit.
bool open_window();

// How often frames run: the desktop caps them at app.target_fps; the browser
// runs one per animation frame, so the library must not wait in between.
void pace_frames();

// Opens the audio device; without one the game plays silently, and the
// desktop says so in one line. The desktop then watches the device, to play
// on through its loss and bring the sound back when one answers again; the
// page rests the music while its tab is hidden (rest_music, app/audio.h).
void open_audio_device();

// True while sound can be played: the device is open and taking sound.
// While it is not, the library's audio calls must be left alone.
bool sound_is_on();

// Begins the drawing of the frame's picture to the window, in place of the
// library's BeginDrawing. The frame is drawn at the design's 1280 x 720 and
// the mouse is read in its pixels whatever size the window shows it at.
void begin_window_drawing();

// Ends the drawing of a frame, in place of the library's EndDrawing, which
// shows it: on the desktop as large as the window allows, keeping 16:9,
// between black bars. The desktop also takes its once-a-frame look at the
// sound device here.
void present_frame();

// Called right after present_frame: makes the input that arrived since the
// last frame the library's current input, so what went down since then
// shows as pressed in this frame's update. The desktop library has already
// done so while ending drawing; the browser hands over the events it held.
void collect_input();

// True if the left button went down in the input collect_input took, even
// if it is up again: the library's own pressed query misses a click that
// starts and ends between two frames, which a slow frame makes likely.
bool left_button_went_down();

// True if Enter or the keypad's Enter went down in the input collect_input
// took, without Alt: Alt+Enter is the desktop's fullscreen key, not a move
// of the game. Auto-repeats are not presses.
bool enter_went_down();

// How many times, in the input collect_input took, the arrow (or the
// keypad's) of `step` went down or repeated as the desktop repeats a held
// key; steps 0 to 3 are Up, Down, Left and Right, as the rules number them.
// Each counts, however many come within one frame.
int arrow_presses(int64_t step);

// The letter keys the rules use (KEY_R, KEY_G: the library's code for a
// letter is its capital) by the letter the player's keyboard layout puts on
// them, as the menu names them, not by where R and G sit on a US keyboard;
// only a letter the layout has on no key (a Cyrillic or Greek layout) is
// taken from its US place.
// Went down in the input collect_input took (auto-repeats are not presses);
// is down now.
bool letter_went_down(int letter);
bool letter_down(int letter);

// First at shutdown, before anything that can block: the desktop bounds
// the time the game takes to end from here on, since saving the recording
// in a working folder that hangs (a dead network share), a lost sound
// server or a display that is gone can each keep it for good. A save that
// is slow but moving is waited for (capture_step_done).
void begin_shutdown();

// At shutdown, in this order, after the recording is saved. The desktop
// leaves a window on a display that is gone as it is.
void close_audio_device();
void close_window();

// True if no process with that id runs (on the desktop; in a page there is
// no other game, so never): a hidden capture file that names it was left
// by a game that ended before finishing it.
bool process_gone(int pid);

// A screenshot or recording is complete at `path` in the working directory.
// The desktop leaves it there; the browser hands it to the player as a
// download, since the page's files vanish with it.
void deliver_capture(const char* path);

// A recording's bytes, written while it is made. The desktop writes them on
// a thread of its own, which also flushes them to the disk every megabyte,
// so that a slow or stuck folder never holds up a frame and the flush that
// saves the recording at the end is short. The page writes them at once:
// its files are in memory.
struct CaptureWriter;

// Takes over writing to `fd`, which the caller keeps open but leaves alone
// until finish_capture_writer gives it back; nullptr, with errno set, if
// it cannot: the caller then writes the file itself.
CaptureWriter* start_capture_writer(int fd);

// Takes `*bytes` (the vector is left empty) to be written after the bytes
// before. False, with errno set, once a write or a flush has failed: the
// file is then of no use. The desktop waits here only when the folder has
// fallen far behind, as long as it keeps moving, and gives up (ETIMEDOUT)
// on one that has stopped.
bool capture_writer_take(CaptureWriter* writer, std::vector<uint8_t>* bytes);

// Waits until every byte taken is written, frees the writer, and leaves
// the file to the caller again. False, with errno set, if a write or a
// flush failed.
bool finish_capture_writer(CaptureWriter* writer);

// Frees the writer without waiting for it, for a recording given up: a
// write or a flush still under way (in a folder that hangs, for good) ends
// on its own, then the writer closes the file and removes the hidden name
// `temp` (empty for an unnamed file). Nothing of the writer is touched by
// the caller afterwards, nor the file.
void abandon_capture_writer(CaptureWriter* writer, const char* temp);

// A step of writing or saving a capture is done: bytes written, the file
// flushed to the disk in `flush_seconds` (0 for any other step), its name
// linked. On the desktop the shutdown's bound waits as long as such steps
// follow each other, the longer in a folder that has shown it is slow but
// alive; the page has no bound.
void capture_step_done(double flush_seconds);
