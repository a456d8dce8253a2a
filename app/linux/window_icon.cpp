#include "app/linux/window_icon.h"

#include <array>

#include "app/linux/window_icon_sdl.h"
#include "app/icon_art.h"
#include "assets/embedded_assets.h"
#include "raylib.h"

// The sizes a window manager picks from; the larger ones serve docks, which
// mostly find the menu entry's icons anyway.
static constexpr std::array<int, 5> WINDOW_ICON_SIZES = {16, 32, 48, 64, 128};

void set_window_icon() {
  Image sheet = LoadImageFromMemory(".png", ASSET_SPRITES_PNG.data, ASSET_SPRITES_PNG.size);
  if (!sheet.data) return;
  std::array<Image, WINDOW_ICON_SIZES.size()> icons{};
  std::array<IconPixels, WINDOW_ICON_SIZES.size()> pixels{};
  for (size_t i = 0; i < icons.size(); ++i) {
    icons[i] = draw_icon(sheet, WINDOW_ICON_SIZES[i]);
    pixels[i] = IconPixels{icons[i].width, icons[i].height, static_cast<const unsigned char*>(icons[i].data)};
  }
  give_window_icons(GetWindowHandle(), pixels, pixels[3]);  // one picture: 64 x 64
  for (Image& icon : icons) UnloadImage(icon);
  UnloadImage(sheet);
}
