// Draws the icons of the installable web page from the same sprite-sheet art
// as the desktop icons: the plain icon at the two sizes browsers ask for, a
// maskable one for launchers that cut icons to their own shape, and the one
// iOS puts on a home screen.
// Usage: orvanel_make_web_icons SPRITES.png OUTPUT_DIR
// writes OUTPUT_DIR/icon-192.png, icon-512.png, icon-maskable.png and
// apple-touch-icon.png.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/icon_art.h"
#include "raylib.h"

namespace {

// The art's own size: every icon scales it by a whole number, so its pixels
// stay square blocks.
constexpr int ART_SIZE = 64;
// A launcher may cut a maskable icon down to the circle of this fraction of
// its width; what lies outside can be lost.
constexpr float SAFE_DIAMETER = 0.8f;
constexpr int MASKABLE_SIZE = 512;
// iOS fills transparency with black anyway and rounds the corners: the art
// sits on the page's own black, two times over, with room around it.
constexpr int APPLE_SIZE = 180;
constexpr int APPLE_SCALE = 2;

// How far from the centre of the 64-pixel art its farthest visible pixel
// reaches, measured to that pixel's outer corner.
float art_radius(const Image& art) {
  const Color* pixels = static_cast<const Color*>(art.data);
  const float centre = art.width / 2.0f;
  float radius = 0.0f;
  for (int y = 0; y < art.height; ++y) {
    for (int x = 0; x < art.width; ++x) {
      if (pixels[y * art.width + x].a == 0) continue;
      const float dx = std::max(std::fabs(x - centre), std::fabs(x + 1 - centre));
      const float dy = std::max(std::fabs(y - centre), std::fabs(y + 1 - centre));
      radius = std::max(radius, std::sqrt(dx * dx + dy * dy));
    }
  }
  return radius;
}

// The art scaled `scale` times, centred on an opaque black square.
Image on_black(const Image& sheet, int size, int scale) {
  Image art = draw_icon(sheet, ART_SIZE * scale);
  Image icon = GenImageColor(size, size, BLACK);
  const float side = static_cast<float>(art.width);
  const float at = (size - side) / 2.0f;
  ImageDraw(&icon, art, {0, 0, side, side}, {at, at, side, side}, WHITE);
  UnloadImage(art);
  return icon;
}

bool write(Image icon, const std::filesystem::path& file, const char* tool) {
  const bool written = ExportImage(icon, file.string().c_str());
  if (!written) std::fprintf(stderr, "%s: cannot write %s\n", tool, file.string().c_str());
  UnloadImage(icon);
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SPRITES.png OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  SetTraceLogLevel(LOG_ERROR);
  Image sheet = LoadImage(argv[1]);
  if (sheet.data == nullptr || sheet.width < 256 || sheet.height < 256) {
    std::fprintf(stderr, "%s: cannot read a 256 x 256 sprite sheet from %s\n", argv[0], argv[1]);
    return 1;
  }
  ImageFormat(&sheet, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);

  // The largest whole scale that keeps every visible pixel of the art inside
  // the maskable icon's safe circle, whatever the sheet draws.
  Image art = draw_icon(sheet, ART_SIZE);
  const float safe_radius = SAFE_DIAMETER * MASKABLE_SIZE / 2.0f;
  const int maskable_scale = std::max(1, static_cast<int>(safe_radius / art_radius(art)));
  UnloadImage(art);

  const std::filesystem::path out = argv[2];
  std::filesystem::create_directories(out);
  const char* tool = argv[0];
  const bool written =
      write(draw_icon(sheet, 192), out / "icon-192.png", tool) &&
      write(draw_icon(sheet, 512), out / "icon-512.png", tool) &&
      write(on_black(sheet, MASKABLE_SIZE, maskable_scale), out / "icon-maskable.png", tool) &&
      write(on_black(sheet, APPLE_SIZE, APPLE_SCALE), out / "apple-touch-icon.png", tool);
  UnloadImage(sheet);
  return written ? 0 : 1;
}
