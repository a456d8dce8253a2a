// The window at any size: it resizes and maximises, F11 and Alt+Enter
// toggle the desktop's own fullscreen, and on a small screen it opens at
// the largest 16:9 size that fits with its title bar, beside the desktop's
// panels. The frame itself is always drawn at the design's size;
// drawable_scale shows it at this one.
#pragma once

union SDL_Event;

// Before the window opens.
void ask_for_resizable_window();

// Right after the window opens: no smaller than a small picture.
void limit_window_size();

// Right after the window opens, before its first frame: on Wayland, fits it
// to the room the compositor gives a window, when it may be asked (not over
// a connection a launcher handed over).
void fit_window_at_opening(bool may_ask_compositor);

// Once a frame on the main thread, until it has acted once while the
// window was windowed: shrinks the window, keeping 16:9, where the work
// area cannot hold it and the frame the window manager puts around it.
void fit_window_to_work_area();

// From the event watch: notes F11 or Alt+Enter going down (not its repeats).
void note_fullscreen_key(const SDL_Event& event);

// On the main thread, once a frame: toggles fullscreen for those keys
// since the last call.
void apply_fullscreen_keys();
