// The window at any size: it resizes and maximises, F11 and Alt+Enter
// toggle the desktop's own fullscreen, and on a small screen it opens at
// the largest 16:9 size that fits with its title bar. The frame itself is
// always drawn at the design's size; drawable_scale shows it at this one.
#pragma once

union SDL_Event;

// Before the window opens.
void ask_for_resizable_window();

// Right after the window opens: no smaller than a small picture.
void limit_window_size();

// Once a frame on the main thread, acting once in the window's first frames:
// shrinks the window, keeping 16:9, where the work area cannot hold it and
// the frame the window manager puts around it.
void fit_window_to_work_area();

// From the event watch: notes F11 or Alt+Enter going down.
void note_fullscreen_key(const SDL_Event& event);

// On the main thread, once a frame: toggles fullscreen once for each of
// those keys since the last call.
void apply_fullscreen_keys();
