// Writes an animated GIF frame by frame with giflib, on a fixed palette
// that holds the game's colours, looping forever.
#pragma once

#include <cstdint>

struct GifWriter;

// Starts a GIF on an open, empty file, which the writer then owns and closes;
// nullptr (the file closed) if the header cannot be written.
GifWriter* gif_open(int fd, int width, int height);

// Adds one frame of RGBA pixels, top row first, shown for `delay` seconds.
bool gif_add_frame(GifWriter* writer, const uint8_t* rgba, float delay);

// Writes the trailer and frees the writer; false if anything failed.
bool gif_close(GifWriter* writer);
