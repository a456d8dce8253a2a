// A plain RGBA canvas for the art generator: pixels, blending, hand-drawn
// character maps, and PNG export through raylib's image writer (which needs
// no window). Everything is deterministic so `make assets` gives the same bytes.
#pragma once

#include "tools/tool_random.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct Rgba {
  uint8_t r;
  uint8_t g;
  uint8_t b;
  uint8_t a;
};

constexpr Rgba CLEAR = {0, 0, 0, 0};

struct Canvas {
  int width;
  int height;
  std::vector<Rgba> pixels;  // row-major, width * height
};

Canvas make_canvas(int width, int height, Rgba fill);
bool inside(const Canvas& canvas, int x, int y);
Rgba get_pixel(const Canvas& canvas, int x, int y);
// Replaces the pixel (no blending); out-of-canvas writes are ignored.
void set_pixel(Canvas& canvas, int x, int y, Rgba colour);
// Source-over blending of a possibly translucent colour.
void blend_pixel(Canvas& canvas, int x, int y, Rgba colour);
// Multiplies the colour channels by `factor` (a shadow that keeps alpha).
void darken_pixel(Canvas& canvas, int x, int y, double factor);

// One palette entry of a hand-drawn map: the character and its colour.
struct PaletteEntry {
  char key;
  Rgba colour;
};

// Draws rows of characters with (x, y) as the top-left; '.' and characters
// missing from the palette stay untouched.
void draw_map(Canvas& canvas, int x, int y, const std::vector<std::string_view>& rows,
              const std::vector<PaletteEntry>& palette);

// Copies a rectangle of one canvas onto another with blending.
void blit(Canvas& target, int tx, int ty, const Canvas& source, int sx, int sy, int width,
          int height);

bool write_png(const Canvas& canvas, const char* path);

