// Writes the sprite sheet (sprites.png) and the menu picture (menu.png) into
// the folder given as the only argument. The board and the drawing code
// address the sheet by fixed rectangles, so the layout below must not move:
// cells at y = 0 (ground 0 and 32, DUST 64, ICE 96, ROCK 128, PLANET 160),
// sun frames at y = 32 (x = 0, 64, 128).
#include <raylib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/art_bodies.h"
#include "tools/pixel_canvas.h"

namespace {

// Solid ground blocks (unused by the game): a diamond top with a 3-pixel side.
void draw_ground_block(Canvas& sheet, int x, Rgba top, Rgba side) {
  for (int row = 0; row < 19; ++row) {
    for (int column = 0; column < 32; ++column) {
      // The side is the same diamond moved down by 3 rows, minus what the top already covers. At
      // row 10 the top spans columns 5 to 26 while diamond row 7 spans 1 to 30, so columns 1 to 4
      // and 27 to 30 become side.
      const bool top_face = in_floor_diamond(column, row);
      const bool side_face = row >= 8 && !top_face && in_floor_diamond(column, row - 3) &&
                             !in_floor_diamond(column, row - 16);
      if (top_face) set_pixel(sheet, x + column, row, top);
      else if (side_face) set_pixel(sheet, x + column, row, side);
    }
  }
}

void draw_disc(Canvas& canvas, double cx, double cy, double r, Rgba colour, Rgba rim) {
  // The box has a spare pixel on each side because the casts drop fractions; the distance test on
  // pixel centres decides the real shape. For cx = 36 and r = 8 it scans x from 27 to 45.
  for (int y = static_cast<int>(cy - r) - 1; y <= static_cast<int>(cy + r) + 1; ++y) {
    for (int x = static_cast<int>(cx - r) - 1; x <= static_cast<int>(cx + r) + 1; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double d = std::sqrt(dx * dx + dy * dy);
      // The rim colour takes the outermost pixel of the radius, and only on the upper-left half,
      // where dx + dy is negative.
      if (d <= r) set_pixel(canvas, x, y, (d > r - 1.0 && dx + dy < 0.0) ? rim : colour);
    }
  }
}

// make_menu copies its legend cells and its sun out of this canvas by the same coordinates, so a
// rectangle moved here must be moved there too.
Canvas make_sheet() {
  Canvas sheet = make_canvas(256, 256, CLEAR);
  draw_ground_block(sheet, 0, Rgba{84, 168, 92, 255}, Rgba{46, 104, 58, 255});
  draw_ground_block(sheet, 32, Rgba{74, 124, 206, 255}, Rgba{40, 70, 134, 255});
  draw_cell(sheet, 64, 0, BodyKind::DUST);
  draw_cell(sheet, 96, 0, BodyKind::ICE);
  draw_cell(sheet, 128, 0, BodyKind::ROCK);
  draw_cell(sheet, 160, 0, BodyKind::PLANET);
  // Frames are 64 pixels wide and packed without a gap: frame 2 fills x = 128 to 191 and y = 32 to
  // 95, clear of the cell row above.
  for (int frame = 0; frame < 3; ++frame) draw_sun(sheet, 64 * frame, 32, frame);
  // A little moon cluster in a corner of the sheet, a keepsake of the palette.
  draw_disc(sheet, 36.0, 152.0, 8.0, Rgba{56, 92, 170, 255}, Rgba{168, 230, 255, 255});
  draw_disc(sheet, 47.0, 144.0, 3.5, Rgba{150, 144, 136, 255}, Rgba{210, 204, 194, 255});
  draw_disc(sheet, 46.0, 166.0, 4.5, Rgba{220, 120, 140, 255}, Rgba{255, 210, 220, 255});
  draw_disc(sheet, 31.0, 168.0, 3.0, Rgba{236, 198, 128, 255}, Rgba{255, 240, 200, 255});
  return sheet;
}

// --- Menu picture ----------------------------------------------------------

constexpr Rgba NAVY_TOP = {10, 13, 34, 255};
constexpr Rgba NAVY_BOTTOM = {17, 22, 52, 255};

// The title's own letters, 9 rows high (lower case sits on rows 3 to 8).
struct Glyph {
  char letter;
  // The width of a glyph is read from rows[0] alone, so all nine rows need the same length: a
  // longer row would be cut off and a shorter one would read as blank at its end.
  std::array<std::string_view, 9> rows;
};

constexpr std::array<Glyph, 7> TITLE_GLYPHS = {{
    {'O', {".#####.", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##",
           "##...##", ".#####."}},
    {'r', {"......", "......", "......", "##.###", "####..", "##....", "##....", "##....",
           "##...."}},
    {'v', {".......", ".......", ".......", "##...##", "##...##", ".##.##.", ".##.##.", "..###..",
           "...#..."}},
    {'a', {"......", "......", "......", ".####.", "....##", ".#####", "##..##", "##..##",
           ".#####"}},
    {'n', {"......", "......", "......", "#####.", "##..##", "##..##", "##..##", "##..##",
           "##..##"}},
    {'e', {"......", "......", "......", ".####.", "##..##", "######", "##....", "##...#",
           ".####."}},
    {'l', {"##.", "##.", "##.", "##.", "##.", "##.", "##.", "##.", ".##"}},
}};

// Returns a pointer into the constant table, or nullptr for a character that has no drawing. The
// callers then skip that character without leaving a space, so a new title needs its letters added
// to the table first.
const Glyph* find_glyph(char letter) {
  for (const Glyph& glyph : TITLE_GLYPHS) {
    if (glyph.letter == letter) return &glyph;
  }
  return nullptr;
}

// Each letter takes its own columns plus one blank column, and the gap after the last letter is
// taken off again. "Orvanel" at scale 4 has 41 columns and 7 gaps: 48 * 4 - 4 = 188 pixels. This
// must advance exactly as draw_title does, or the title is no longer centred.
int title_width(std::string_view text, int scale) {
  int width = 0;
  for (char letter : text) {
    const Glyph* glyph = find_glyph(letter);
    if (glyph != nullptr) width += (static_cast<int>(glyph->rows[0].size()) + 1) * scale;
  }
  return width - scale;
}

// Cells outside the glyph count as blank, which lets draw_title ask for row -1 and find that the
// top row has nothing above it.
bool glyph_set(const Glyph& glyph, int column, int row) {
  if (row < 0 || row >= 9 || column < 0) return false;
  const std::string_view line = glyph.rows[static_cast<size_t>(row)];
  return column < static_cast<int>(line.size()) && line[static_cast<size_t>(column)] == '#';
}

// Large lettering: a deep-blue extrusion below, a vertical pale-blue
// gradient, and a bright lip on every upper edge.
void draw_title(Canvas& canvas, std::string_view text, int top, int scale) {
  const int left = (canvas.width - title_width(text, scale)) / 2;
  // Pass 0 lays down the dark depth of the whole word and pass 1 the faces, so a face pixel wins
  // wherever the two overlap. Both passes start again from the same left edge.
  for (int pass = 0; pass < 2; ++pass) {
    int x = left;
    for (char letter : text) {
      const Glyph* glyph = find_glyph(letter);
      if (glyph == nullptr) continue;
      const int columns = static_cast<int>(glyph->rows[0].size());
      for (int row = 0; row < 9; ++row) {
        for (int column = 0; column < columns; ++column) {
          if (!glyph_set(*glyph, column, row)) continue;
          for (int sy = 0; sy < scale; ++sy) {
            for (int sx = 0; sx < scale; ++sx) {
              const int px = x + column * scale + sx;
              const int py = top + row * scale + sy;
              if (pass == 0) {
                for (int depth = 1; depth <= 3; ++depth) {
                  set_pixel(canvas, px, py + depth, Rgba{34, 46, 104, 255});
                }
                continue;
              }
              // Runs from 0 on the first pixel row to 1 on the last; at scale 4 that is (8 * 4 +
              // 3) / 35. It is measured over the full letter height, so tall and lower-case
              // letters share one gradient at the same screen row.
              const double t = (row * scale + sy) / (9.0 * scale - 1.0);
              Rgba colour{static_cast<uint8_t>(220 - 92 * t), static_cast<uint8_t>(236 - 66 * t),
                          255, 255};
              // The lip goes on the first pixel row of a cell with nothing set above it. That
              // includes inner edges, such as the floor of the opening in the O.
              if (sy == 0 && !glyph_set(*glyph, column, row - 1)) colour = Rgba{246, 250, 255, 255};
              set_pixel(canvas, px, py, colour);
            }
          }
        }
      }
      x += (columns + 1) * scale;
    }
  }
}

// Small 5 x 7 figures for the legend.
void draw_small(Canvas& canvas, int x, int y, char symbol, Rgba colour, int scale) {
  static const std::vector<std::string_view> THREE = {"#####", "....#", "...#.", "..##.",
                                                      "....#", "#...#", ".###."};
  static const std::vector<std::string_view> FOUR = {"...#.", "..##.", ".#.#.", "#..#.",
                                                     "#####", "...#.", "...#."};
  static const std::vector<std::string_view> FIVE = {"#####", "#....", "####.", "....#",
                                                     "....#", "#...#", ".###."};
  static const std::vector<std::string_view> TIMES = {".....", "#...#", ".#.#.", "..#..",
                                                      ".#.#.", "#...#", "....."};
  // The cross is the fallback: 'x' reaches it by matching none of the tests below, and so would
  // any other unknown symbol.
  const std::vector<std::string_view>* rows = &TIMES;
  if (symbol == '3') rows = &THREE;
  if (symbol == '4') rows = &FOUR;
  if (symbol == '5') rows = &FIVE;
  for (size_t row = 0; row < rows->size(); ++row) {
    for (size_t column = 0; column < (*rows)[row].size(); ++column) {
      if ((*rows)[row][column] != '#') continue;
      for (int sy = 0; sy < scale; ++sy) {
        for (int sx = 0; sx < scale; ++sx) {
          const int px = x + static_cast<int>(column) * scale + sx;
          const int py = y + static_cast<int>(row) * scale + sy;
          // One pass is enough for shadow and figure: the scan moves right and down, so a shadow
          // that lands on a set pixel is painted over when the scan gets there.
          set_pixel(canvas, px + 1, py + 1, Rgba{30, 38, 84, 255});
          set_pixel(canvas, px, py, colour);
        }
      }
    }
  }
}

void draw_arrow(Canvas& canvas, int x, int y) {
  static const std::vector<std::string_view> ARROW = {
      "..........#...",
      "..........##..",
      "#.#.#######=#.",
      "#.#.#######==#",
      "..........##..",
      "..........#...",
  };
  static const std::vector<PaletteEntry> PALETTE = {
      {'#', {120, 150, 220, 255}},
      {'=', {190, 214, 255, 255}},
  };
  draw_map(canvas, x, y, ARROW, PALETTE);
}

// Faint dotted orbit: only the half in front of (or behind) the sun.
void draw_orbit(Canvas& canvas, double cx, double cy, double a, double b, bool front) {
  const int steps = 220;
  // Steps of two out of 220 give 110 dots around the full ellipse.
  for (int i = 0; i < steps; i += 2) {
    const double angle = i * 2.0 * 3.14159265358979323846 / steps;
    const double s = std::sin(angle);
    // Canvas rows grow downwards, so a sine of zero or more is the lower, nearer half. Each dot
    // passes for exactly one value of front, so the two calls together draw the ring once.
    if ((s >= 0.0) != front) continue;
    const int x = static_cast<int>(std::lround(cx + a * std::cos(angle)));
    const int y = static_cast<int>(std::lround(cy + b * s));
    set_pixel(canvas, x, y, Rgba{58, 74, 138, 255});
  }
}

// Where stars would fight with the help texts, the title or the legend.
bool in_text_band(int x, int y) {
  const bool help = x < 216 && y >= 56 && y <= 114;
  // The title covers x = 66 to 253 and y = 9 to 47 with its depth, so this band leaves a small
  // margin. Changing its text, scale or position means adjusting these bounds.
  const bool title = x >= 64 && x <= 256 && y >= 4 && y <= 52;
  const bool legend = x < 130 && y >= 114;
  return help || title || legend;
}

Canvas make_menu(const Canvas& sheet) {
  Canvas menu = make_canvas(320, 180, NAVY_TOP);
  for (int y = 0; y < 180; ++y) {
    // Reaches exactly 1 on row 179, so the first and last rows show the two end colours unchanged.
    const double t = y / 179.0;
    const Rgba row{static_cast<uint8_t>(NAVY_TOP.r + (NAVY_BOTTOM.r - NAVY_TOP.r) * t),
                   static_cast<uint8_t>(NAVY_TOP.g + (NAVY_BOTTOM.g - NAVY_TOP.g) * t),
                   static_cast<uint8_t>(NAVY_TOP.b + (NAVY_BOTTOM.b - NAVY_TOP.b) * t), 255};
    for (int x = 0; x < 320; ++x) set_pixel(menu, x, y, row);
  }
  // Stars: mostly dim single pixels, a few brighter ones with a small cross.
  ToolRandom random{0x0BA7E1u};
  for (int i = 0; i < 90; ++i) {
    // The margin at the canvas border leaves room for the one-pixel arms of the brighter stars.
    const int x = next_int(random, 1, 318);
    const int y = next_int(random, 1, 178);
    const int kind = next_int(random, 0, 9);
    // Looking two pixels out each way keeps the arms out of the bands as well. The test comes
    // after all three random draws, so changing a band removes or restores stars without moving
    // the others.
    if (in_text_band(x - 2, y) || in_text_band(x + 2, y) || in_text_band(x, y - 2) ||
        in_text_band(x, y + 2)) {
      continue;
    }
    // Kinds 0 to 6 give levels from 60 to 108 and higher kinds 150; of those, only kinds from 8 up
    // get a cross.
    const uint8_t level = static_cast<uint8_t>(kind < 7 ? 60 + 8 * kind : 150);
    set_pixel(menu, x, y, Rgba{level, static_cast<uint8_t>(level + 10),
                               static_cast<uint8_t>(level + 40 > 255 ? 255 : level + 40), 255});
    if (kind >= 8) {
      const Rgba dim{50, 62, 110, 255};
      set_pixel(menu, x - 1, y, dim);
      set_pixel(menu, x + 1, y, dim);
      set_pixel(menu, x, y - 1, dim);
      set_pixel(menu, x, y + 1, dim);
    }
  }

  draw_title(menu, "Orvanel", 9, 4);

  // Legend: DUST cell, multiplier, arrow, resulting body.
  const std::array<std::pair<char, int>, 3> legend = {{{'3', 96}, {'4', 128}, {'5', 160}}};
  // Each entry pairs a figure with the sheet x of the body it yields: 3 with ICE at 96, 4 with
  // ROCK at 128, 5 with PLANET at 160.
  for (size_t i = 0; i < legend.size(); ++i) {
    const int y = 118 + 20 * static_cast<int>(i);
    // Only the upper 16 rows of a cell are copied, which hold the whole floor diamond.
    blit(menu, 12, y, sheet, 64, 0, 32, 16);
    draw_small(menu, 50, y + 4, 'x', Rgba{200, 216, 255, 255}, 1);
    draw_small(menu, 57, y + 1, legend[i].first, Rgba{255, 226, 150, 255}, 2);
    draw_arrow(menu, 72, y + 5);
    blit(menu, 90, y, sheet, legend[i].second, 0, 32, 16);
  }

  // The sun with its little system, on the right.
  const double cx = 266.0, cy = 112.0;
  // The order gives the depth: far halves of both orbits, then the sun over them, then the near
  // halves across its face.
  draw_orbit(menu, cx, cy, 50.0, 20.0, false);
  draw_orbit(menu, cx, cy, 38.0, 14.0, false);
  // The 64-pixel frame starts 32 pixels left of and above (cx, cy), so the sun and the orbits
  // share a centre.
  blit(menu, 234, 80, sheet, 0, 32, 64, 64);
  draw_orbit(menu, cx, cy, 50.0, 20.0, true);
  draw_orbit(menu, cx, cy, 38.0, 14.0, true);
  // Bodies sit on the outer orbit, off the sun's face so each reads clearly;
  // their sprites are centred on (16, 7) of the cell.
  draw_body(menu, 218 - 16, 105 - 7, BodyKind::PLANET);
  draw_body(menu, 224 - 16, 124 - 7, BodyKind::DUST);
  draw_body(menu, 303 - 16, 128 - 7, BodyKind::ICE);
  draw_body(menu, 309 - 16, 100 - 7, BodyKind::ROCK);
  return menu;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  SetTraceLogLevel(LOG_WARNING);
  const std::string dir = argv[1];
  const Canvas sheet = make_sheet();
  const Canvas menu = make_menu(sheet);
  const std::string sheet_path = dir + "/sprites.png";
  const std::string menu_path = dir + "/menu.png";
  // The sheet is written first; if that fails the menu is not attempted, and if only the menu
  // fails sprites.png stays behind. Either way the exit code is 1, while 2 means wrong arguments.
  if (!write_png(sheet, sheet_path.c_str()) || !write_png(menu, menu_path.c_str())) {
    std::fprintf(stderr, "could not write the pictures into %s\n", dir.c_str());
    return 1;
  }
  std::printf("%s\n%s\n", sheet_path.c_str(), menu_path.c_str());
  return 0;
}
