// Writes an animated GIF frame by frame with giflib, on a fixed palette
// that holds the game's colours, looping forever.
#pragma once

#include <cstdint>

struct GifWriter;

// Starts a GIF on an open, empty file, which stays the caller's to close;
// nullptr, with errno set, if the header cannot be written.
GifWriter* gif_open(int fd, int width, int height);

// Adds one frame of RGBA pixels, top row first, shown for `delay` seconds.
// False, with errno set, once a write has failed: the file is then of no
// use, and the writer is only to be closed.
bool gif_add_frame(GifWriter* writer, const uint8_t* rgba, float delay);

// Writes the trailer, flushes and frees the writer; false, with errno set,
// if any write failed.
bool gif_close(GifWriter* writer);
