// The few things the desktop and the browser do differently, each defined
// once per platform: platform_desktop.cpp (an SDL window) and
// platform_browser.cpp (the page's canvas, WebGL 2). The build compiles one.
// How frames are driven differs too, in main.cpp; and the desktop's window
// icon and audio device probe (window_icon.h, audio_device.h) have no
// meaning in a page, whose file defines them as the plain calls.
#pragma once

// Creates the app.width x app.height window titled app.title. False, after
// one line on stderr naming the cause, if there is none to draw in.
bool open_window();

// Ends the drawing of a frame, in place of the library's EndDrawing. Frames
// are drawn in the window's 1280 x 720 pixels whatever the window system's
// pixel density; on a high-density desktop the desktop then shows each
// pixel as a block of the output's pixels (drawable_scale.cpp). The browser
// just ends drawing.
void end_window_drawing();

// How often frames run: the desktop caps them at app.target_fps; the browser
// runs one per animation frame, so the library must not wait in between.
void pace_frames();

// Called right after the end of drawing: makes the input that arrived since
// the last frame the library's current input, so what went down since then
// shows as pressed in this frame's update. The desktop library has already
// done so while ending drawing; the browser hands over the events it held.
void collect_input();

// True if the left button went down in the input collect_input took, even
// if it is up again: the library's own pressed query misses a click that
// starts and ends between two frames, which a slow frame makes likely.
bool left_button_went_down();

// The letter keys the rules use (KEY_R, KEY_G: the library's code for a
// letter is its capital) by the letter the player's keyboard layout puts on
// them, as the menu names them, not by where R and G sit on a US keyboard.
// Went down in the input collect_input took (auto-repeats are not presses);
// is down now.
bool letter_went_down(int letter);
bool letter_down(int letter);

// A screenshot or recording is complete at `path` in the working directory.
// The desktop leaves it there; the browser hands it to the player as a
// download, since the page's files vanish with it.
void deliver_capture(const char* path);
