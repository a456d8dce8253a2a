// Writes an animated GIF frame by frame with giflib, on a fixed palette
// that holds the game's colours, looping forever.
#pragma once

#include <cstdint>

struct GifWriter;

// Creates the file; fails (nullptr) if it already exists or cannot be made.
GifWriter* gif_open(const char* path, int width, int height);

// Adds one frame of RGBA pixels, top row first, shown for `delay` seconds.
bool gif_add_frame(GifWriter* writer, const uint8_t* rgba, float delay);

// Writes the trailer and frees the writer; false if anything failed.
bool gif_close(GifWriter* writer);
