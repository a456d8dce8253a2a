// Pixel operations shared by the sprite sheet and the menu picture.
#include "tools/pixel_canvas.h"

#include <raylib.h>

#include <algorithm>
#include <cmath>

Canvas make_canvas(int width, int height, Rgba fill) {
  // The buffer must hold exactly width * height entries, because the other functions index it as y
  // * width + x.
  return Canvas{width, height, std::vector<Rgba>(static_cast<size_t>(width * height), fill)};
}

bool inside(const Canvas& canvas, int x, int y) {
  return x >= 0 && y >= 0 && x < canvas.width && y < canvas.height;
}

Rgba get_pixel(const Canvas& canvas, int x, int y) {
  // Reads outside give CLEAR, whose zero alpha makes blend_pixel skip it, so blit accepts a source
  // rectangle that overhangs the edge.
  if (!inside(canvas, x, y)) return CLEAR;
  return canvas.pixels[static_cast<size_t>(y * canvas.width + x)];
}

void set_pixel(Canvas& canvas, int x, int y, Rgba colour) {
  if (!inside(canvas, x, y)) return;
  canvas.pixels[static_cast<size_t>(y * canvas.width + x)] = colour;
}

static uint8_t to_byte(double value) {
  // Clamp before narrowing, or 256 would wrap to 0. The long bounds match lround's return type, as
  // std::clamp needs a single type.
  return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

void blend_pixel(Canvas& canvas, int x, int y, Rgba colour) {
  // Leaving on zero alpha also keeps out_a above zero for the division in mix.
  if (!inside(canvas, x, y) || colour.a == 0) return;
  const Rgba below = get_pixel(canvas, x, y);
  const double sa = colour.a / 255.0;
  const double da = below.a / 255.0;
  // Alpha 51 over alpha 51 gives 0.2 + 0.2 * 0.8 = 0.36, stored as 92; red 255 over red 0 becomes
  // 255 * 0.2 / 0.36, stored as 142.
  const double out_a = sa + da * (1.0 - sa);
  auto mix = [&](uint8_t s, uint8_t d) {
    return to_byte((s * sa + d * da * (1.0 - sa)) / out_a);
  };
  set_pixel(canvas, x, y,
            Rgba{mix(colour.r, below.r), mix(colour.g, below.g), mix(colour.b, below.b),
                 to_byte(out_a * 255.0)});
}

void darken_pixel(Canvas& canvas, int x, int y, double factor) {
  if (!inside(canvas, x, y)) return;
  const Rgba c = get_pixel(canvas, x, y);
  set_pixel(canvas, x, y, Rgba{to_byte(c.r * factor), to_byte(c.g * factor),
                               to_byte(c.b * factor), c.a});
}

void draw_map(Canvas& canvas, int x, int y, const std::vector<std::string_view>& rows,
              const std::vector<PaletteEntry>& palette) {
  for (size_t row = 0; row < rows.size(); ++row) {
    for (size_t column = 0; column < rows[row].size(); ++column) {
      const char key = rows[row][column];
      // There is no early exit, so entries sharing a key blend in palette order. '.' has no
      // special case: it is skipped only while no entry uses it.
      for (const PaletteEntry& entry : palette) {
        if (entry.key == key) {
          blend_pixel(canvas, x + static_cast<int>(column), y + static_cast<int>(row),
                      entry.colour);
        }
      }
    }
  }
}

void blit(Canvas& target, int tx, int ty, const Canvas& source, int sx, int sy, int width,
          int height) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      blend_pixel(target, tx + x, ty + y, get_pixel(source, sx + x, sy + y));
    }
  }
}

bool write_png(const Canvas& canvas, const char* path) {
  // raylib's writer stores 8-bit RGBA as PNG colour type 6 with fixed settings,
  // so equal pixels always give equal bytes.
  Image image{};
  // The image borrows the canvas's memory, so it must not go to UnloadImage, which would free the
  // vector's buffer.
  image.data = const_cast<Rgba*>(canvas.pixels.data());
  image.width = canvas.width;
  image.height = canvas.height;
  image.mipmaps = 1;
  // This format relies on Rgba being four bytes in r, g, b, a order.
  image.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
  // ExportImage picks the encoder from the file extension, so path must end in .png.
  return ExportImage(image, path);
}
