// Writes an animated GIF frame by frame with giflib, on a fixed palette
// that holds the game's colours, looping forever.
#pragma once

#include <cstdint>

struct CaptureFile;
struct GifWriter;

// Starts a GIF on an open, empty capture file, which stays the caller's to
// save or drop; nullptr, with errno set, if the header cannot be written.
// The header is written at once; later bytes as write_capture does.
GifWriter* gif_open(CaptureFile* file, int width, int height);

// Adds one frame of RGBA pixels, top row first, shown for `delay` seconds.
// False, with errno set, once a write has failed: the file is then of no
// use, and the writer is only to be closed.
bool gif_add_frame(GifWriter* writer, const uint8_t* rgba, float delay);

// Writes the trailer, flushes and frees the writer; false, with errno set,
// if any write failed.
bool gif_close(GifWriter* writer);
