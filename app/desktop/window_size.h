// The window at any size: it resizes and maximises, F11 and Alt+Enter
// toggle the desktop's own fullscreen, and on a small screen it opens at
// the largest 16:9 size that fits with its title bar, beside the desktop's
// panels. The frame itself is always drawn at the design's size;
// drawable_scale shows it at this one.
#pragma once

struct SDL_Window;
union SDL_Event;

// Before the window opens.
void ask_for_resizable_window();

// Right after the window opens: no smaller than a small picture.
void limit_window_size();

// Where the window system tells the room it gives a window itself (a
// Wayland compositor, right after the window opens), or never will: the
// fit to the work area is not to be waited for.
void stop_fitting_to_work_area();

// Shrinks the window, keeping 16:9, where content of room_width x
// room_height cannot hold the frame's size; the window system places it.
void fit_window_into_room(int room_width, int room_height);

// Once a frame on the main thread, until it has acted once while the
// window was windowed: shrinks the window, keeping 16:9, where the work
// area cannot hold it and the frame the window manager puts around it.
void fit_window_to_work_area();

// From the event watch: notes F11 or Alt+Enter going down (not its repeats).
void note_fullscreen_key(const SDL_Event& event);

// On the main thread, once a frame: toggles fullscreen for those keys
// since the last call, the desktop's own way (desktop_platform.h).
void apply_fullscreen_keys();

// Fullscreen as SDL keeps it, which follows every change where the window
// system tells SDL of them (Wayland, Windows), and SDL's own toggle to the
// desktop's fullscreen (a borderless window over the whole output) and
// back.
bool sdl_shown_fullscreen(SDL_Window* window);
void sdl_toggle_fullscreen(SDL_Window* window);
