// Draws the desktop icons from the game's own sprite sheet, so the icon in
// the menu always matches the sun the player sees in the sky.
// Usage: orvanel_make_icons SPRITES.png OUTPUT_DIR NAME
// writes OUTPUT_DIR/<size>x<size>/apps/NAME.png for every size below.
#include <cstdio>
#include <filesystem>
#include <string>

#include "raylib.h"

namespace {

// Where the pieces of the icon sit on the 256 x 256 sheet (pixels).
constexpr Rectangle SUN_FRAME = {0, 32, 64, 64};
constexpr Rectangle PLANET_TOP = {160, 0, 32, 16};  // upper half of the cell
// Where the planet sits on the 64 x 64 base picture: low on the right, as if
// passing in front of the sun.
constexpr Vector2 PLANET_AT = {32, 46};

constexpr int BASE_SIZE = 64;
// Every size the hicolor theme gets. Sizes that divide or multiply 64 by a
// whole number keep square pixels; 48 drops every fourth row and column,
// which nearest-neighbour keeps sharp. Below 48 pixels the planet's tile
// shrinks to a smudge, so the small icons show the sun alone.
struct IconSize {
  int size;          // pixels, width and height
  bool with_planet;  // draw the planet over the sun
};
constexpr IconSize ICON_SIZES[] = {
    {16, false}, {32, false}, {48, true}, {64, true}, {128, true}, {256, true},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SPRITES.png OUTPUT_DIR NAME\n", argv[0]);
    return 2;
  }
  SetTraceLogLevel(LOG_ERROR);
  Image sheet = LoadImage(argv[1]);
  if (sheet.data == nullptr || sheet.width < 256 || sheet.height < 256) {
    std::fprintf(stderr, "%s: cannot read a 256 x 256 sprite sheet from %s\n", argv[0], argv[1]);
    return 1;
  }
  ImageFormat(&sheet, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);

  Image sun = ImageFromImage(sheet, SUN_FRAME);
  Image sun_and_planet = ImageCopy(sun);
  Image planet = ImageFromImage(sheet, PLANET_TOP);
  ImageDraw(&sun_and_planet, planet, {0, 0, PLANET_TOP.width, PLANET_TOP.height},
            {PLANET_AT.x, PLANET_AT.y, PLANET_TOP.width, PLANET_TOP.height}, WHITE);

  const std::filesystem::path out = argv[2];
  for (const IconSize& entry : ICON_SIZES) {
    const int size = entry.size;
    Image icon = ImageCopy(entry.with_planet ? sun_and_planet : sun);
    if (size != BASE_SIZE) ImageResizeNN(&icon, size, size);
    const std::filesystem::path dir =
        out / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / (std::string(argv[3]) + ".png")).string();
    if (!ExportImage(icon, file.c_str())) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], file.c_str());
      return 1;
    }
    UnloadImage(icon);
  }
  UnloadImage(planet);
  UnloadImage(sun_and_planet);
  UnloadImage(sun);
  UnloadImage(sheet);
  return 0;
}
