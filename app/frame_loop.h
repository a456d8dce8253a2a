// The program's spine: global initialisation, start-up in a fixed order,
// one frame of eight steps, and shutdown. Each platform's main.cpp drives
// them: the desktop in a loop, the browser from its animation frames.
#pragma once

// Computes the board matrix, the shader table, and the first `game` and
// `app`; the calling thread, which runs the frames, holds the recording.
void init_globals();

// Window, frame rate, audio device, render target, shaders, textures, music,
// sounds. False, after one line on stderr, if no window could be opened.
bool start_up();

// Draw (world pass, post-process, overlay), then update, then the F4 toggle,
// then the frame's scratch memory is released.
void run_frame();

// The drawing part of a frame: the world pass into the render target, then
// the blit and the overlay into the window's back buffer. Leaves the
// window's drawing open: ending it presents the frame.
void draw_frame();

// Bounds the time it takes (on the desktop), then finishes a recording,
// then closes the audio device, then the window.
void shut_down();
