// Draws the desktop icons from the game's own sprite sheet, so the icon in
// the menu always matches the sun the player sees in the sky, and the icon
// the game gives its window.
// Usage: orvanel_make_icons SPRITES.png OUTPUT_DIR NAME
// writes OUTPUT_DIR/<size>x<size>/apps/NAME.png for every size of ICON_SIZES.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/icon_art.h"
#include "raylib.h"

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

  const std::filesystem::path out = argv[2];
  for (const int size : ICON_SIZES) {
    Image icon = draw_icon(sheet, size);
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
  UnloadImage(sheet);
  return 0;
}
