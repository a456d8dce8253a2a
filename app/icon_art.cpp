#include "app/icon_art.h"

namespace {

// Where the pieces of the icon sit on the 256 x 256 sheet (pixels).
constexpr Rectangle SUN_FRAME = {0, 32, 64, 64};
constexpr Rectangle PLANET_TOP = {160, 0, 32, 16};  // upper half of the cell
// Where the planet sits on the 64 x 64 base picture: low on the right, as if
// passing in front of the sun.
constexpr Vector2 PLANET_AT = {32, 46};
constexpr int BASE_SIZE = 64;
// Below this the planet's tile shrinks to a smudge, so the sun stands alone.
constexpr int SMALLEST_WITH_PLANET = 48;

}  // namespace

Image draw_icon(const Image& sheet, int size) {
  Image icon = ImageFromImage(sheet, SUN_FRAME);
  ImageFormat(&icon, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  if (size >= SMALLEST_WITH_PLANET) {
    Image planet = ImageFromImage(sheet, PLANET_TOP);
    ImageDraw(&icon, planet, {0, 0, PLANET_TOP.width, PLANET_TOP.height},
              {PLANET_AT.x, PLANET_AT.y, PLANET_TOP.width, PLANET_TOP.height}, WHITE);
    UnloadImage(planet);
  }
  // Sizes that divide or multiply 64 by a whole number keep square pixels;
  // 48 drops every fourth row and column, which nearest-neighbour keeps sharp.
  if (size != BASE_SIZE) ImageResizeNN(&icon, size, size);
  return icon;
}
