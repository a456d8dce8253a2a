// Cell sprites and sun frames. Bodies differ in silhouette and brightness as
// well as hue, so players who cannot tell the hues apart still read the board:
// dust is loose specks, ice a bright faceted gem, rock a mid-grey lumpy stone,
// the planet a dark round disc with a bright rim and a pale ring.
#include "tools/art_bodies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

constexpr double PI = 3.14159265358979323846;

// Floor colours: a cool slate that keeps the bodies in front of it.
constexpr Rgba FLOOR_TOP = {40, 50, 94, 190};
constexpr Rgba FLOOR_BOTTOM = {26, 32, 66, 200};
constexpr Rgba FLOOR_LIT_EDGE = {96, 122, 188, 255};
constexpr Rgba FLOOR_LIT_CORNER = {150, 176, 232, 255};
constexpr Rgba FLOOR_SHADE_EDGE = {20, 24, 52, 240};

Rgba mix(Rgba a, Rgba b, double t) {
  auto channel = [t](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(std::lround(x + (y - x) * t));
  };
  return Rgba{channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

int half_width_row(int y) { return y < 8 ? y : 15 - y; }

void draw_floor(Canvas& canvas, int x, int y) {
  for (int row = 0; row < 16; ++row) {
    const int yy = half_width_row(row);
    const int left = 15 - 2 * yy;
    const int right = 16 + 2 * yy;
    const Rgba fill = mix(FLOOR_TOP, FLOOR_BOTTOM, row / 15.0);
    for (int column = left; column <= right; ++column) {
      Rgba colour = fill;
      const bool edge = column <= left + 1 || column >= right - 1;
      // Diamonds tile edge to edge, so each cell lights only its two upper
      // edges and shades its lower ones: the board reads as a bevelled grid.
      if (edge) colour = row < 8 ? FLOOR_LIT_EDGE : FLOOR_SHADE_EDGE;
      if (edge && row == 0) colour = FLOOR_LIT_CORNER;
      set_pixel(canvas, x + column, y + row, colour);
    }
  }
}

// A soft oval shadow under a body, so it sits on the floor.
void draw_contact_shadow(Canvas& canvas, int x, int y, double cx, double cy, double rx,
                         double ry) {
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 32; ++column) {
      const double dx = (column + 0.5 - cx) / rx;
      const double dy = (row + 0.5 - cy) / ry;
      if (dx * dx + dy * dy <= 1.0 && in_floor_diamond(column, row)) {
        darken_pixel(canvas, x + column, y + row, 0.55);
      }
    }
  }
}

void draw_dust(Canvas& canvas, int x, int y) {
  constexpr Rgba SAND = {236, 198, 128, 255};
  constexpr Rgba ROSE = {236, 128, 152, 255};
  constexpr Rgba LILAC = {178, 158, 244, 255};
  constexpr Rgba TEAL = {110, 216, 202, 255};
  constexpr Rgba PALE = {238, 240, 255, 255};
  struct Speck {
    int x;
    int y;
    Rgba colour;
    bool big;  // a plus-shaped cluster rather than one grain
  };
  static constexpr std::array<Speck, 12> SPECKS = {{
      {10, 7, SAND, true},  {14, 4, LILAC, false}, {18, 3, PALE, false},
      {21, 6, ROSE, true},  {16, 8, TEAL, false},  {12, 10, ROSE, false},
      {24, 9, SAND, false}, {19, 11, LILAC, true}, {7, 8, TEAL, false},
      {15, 12, PALE, false}, {13, 6, SAND, false}, {22, 9, TEAL, false},
  }};
  for (const Speck& s : SPECKS) {
    // A dark grain below each speck keeps it visible on the lit floor.
    darken_pixel(canvas, x + s.x, y + s.y + 1, 0.5);
    set_pixel(canvas, x + s.x, y + s.y, s.colour);
    if (s.big) {
      const Rgba dim = mix(s.colour, Rgba{40, 50, 94, 255}, 0.45);
      set_pixel(canvas, x + s.x - 1, y + s.y, dim);
      set_pixel(canvas, x + s.x + 1, y + s.y, dim);
      set_pixel(canvas, x + s.x, y + s.y - 1, dim);
      set_pixel(canvas, x + s.x, y + s.y + 1, dim);
    }
  }
}

void draw_ice(Canvas& canvas, int x, int y) {
  // A cut crystal lit from the upper left: the brightest body on the board.
  static const std::vector<std::string_view> ICE = {
      "......o......",
      ".....oWo.....",
      "....oWWLo....",
      "...oWWWLMo...",
      "..oWWWLLMMo..",
      ".oWWWLLLMMDo.",
      "oLLLLLLMMDDDo",
      ".oLLLMMMMDDo.",
      "..oMMMMMDDo..",
      "...oMMMDDo...",
      "....oooo.....",
  };
  static const std::vector<PaletteEntry> PALETTE = {
      {'o', {44, 78, 140, 255}},   {'W', {250, 253, 255, 255}}, {'L', {206, 236, 252, 255}},
      {'M', {156, 206, 244, 255}}, {'D', {104, 156, 214, 255}},
  };
  draw_map(canvas, x + 10, y + 1, ICE, PALETTE);
  // A glint on the top facet.
  set_pixel(canvas, x + 15, y + 4, Rgba{255, 255, 255, 255});
}

void draw_rock(Canvas& canvas, int x, int y) {
  // A lumpy grey stone with two craters: middle brightness, broad silhouette.
  static const std::vector<std::string_view> ROCK = {
      "....ooooo......",
      "..ooHHLLLoo....",
      ".oHHLLLLMMMoo..",
      "oHLLcLLMMMMMMo.",
      "oLLccMMMMMcMDo.",
      "oLMMMMMMMccDDDo",
      ".oMMMDMMMMDDDDo",
      ".oDMMDDDDDDDDo.",
      "..ooDDDDDDooo..",
      "....oooooo.....",
  };
  static const std::vector<PaletteEntry> PALETTE = {
      {'o', {52, 48, 54, 255}},    {'H', {200, 194, 184, 255}}, {'L', {164, 158, 150, 255}},
      {'M', {128, 123, 118, 255}}, {'D', {92, 88, 86, 255}},    {'c', {72, 68, 70, 255}},
  };
  draw_map(canvas, x + 9, y + 2, ROCK, PALETTE);
}

void draw_planet(Canvas& canvas, int x, int y) {
  constexpr double CX = 16.0;
  constexpr double CY = 7.0;
  constexpr double R = 5.9;
  constexpr double RING_A = 11.2;
  constexpr double RING_B = 2.6;
  constexpr Rgba RING_LIT = {246, 232, 186, 255};
  constexpr Rgba RING = {206, 186, 136, 255};
  auto ring_colour = [](double dx) { return dx < 0.0 ? RING_LIT : RING; };
  auto on_ring = [](double dx, double dy) {
    const double e = (dx / RING_A) * (dx / RING_A) + (dy / RING_B) * (dy / RING_B);
    return e >= 0.66 && e <= 1.0;
  };
  // Back half of the ring first, then the disc, then the front half over it.
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 32; ++column) {
      const double dx = column + 0.5 - CX;
      const double dy = row + 0.5 - CY;
      if (dy < 0.0 && on_ring(dx, dy)) set_pixel(canvas, x + column, y + row, ring_colour(dx));
    }
  }
  const double lx = -0.55, ly = -0.6, lz = 0.58;
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 32; ++column) {
      const double dx = column + 0.5 - CX;
      const double dy = row + 0.5 - CY;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d > R) continue;
      const double nx = dx / R, ny = dy / R;
      const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
      const double light = std::max(0.0, nx * lx + ny * ly + nz * lz);
      // Continents from a fixed pattern of waves over the sphere.
      const bool land = std::sin(3.1 * nx + 1.3 * ny + 0.4) + std::cos(3.7 * ny - 1.1 * nx) > 1.05;
      const Rgba base = land ? Rgba{70, 150, 86, 255} : Rgba{38, 84, 164, 255};
      const double shade = light > 0.62 ? 1.0 : (light > 0.3 ? 0.72 : 0.45);
      Rgba colour = mix(Rgba{10, 14, 34, 255}, base, shade);
      if (d > R - 1.1 && dx + dy < 0.5) colour = Rgba{168, 230, 255, 255};  // lit rim
      set_pixel(canvas, x + column, y + row, colour);
    }
  }
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 32; ++column) {
      const double dx = column + 0.5 - CX;
      const double dy = row + 0.5 - CY;
      if (dy >= 0.0 && on_ring(dx, dy)) set_pixel(canvas, x + column, y + row, ring_colour(dx));
    }
  }
}

// Value noise in three dimensions from an integer hash: smooth, deterministic.
double lattice(int x, int y, int z) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u ^
               static_cast<uint32_t>(z) * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return (h & 0xFFFFu) / 65535.0;
}

double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

double value_noise(double x, double y, double z) {
  const int ix = static_cast<int>(std::floor(x));
  const int iy = static_cast<int>(std::floor(y));
  const int iz = static_cast<int>(std::floor(z));
  const double fx = smooth(x - ix), fy = smooth(y - iy), fz = smooth(z - iz);
  auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
  const double x00 = lerp(lattice(ix, iy, iz), lattice(ix + 1, iy, iz), fx);
  const double x10 = lerp(lattice(ix, iy + 1, iz), lattice(ix + 1, iy + 1, iz), fx);
  const double x01 = lerp(lattice(ix, iy, iz + 1), lattice(ix + 1, iy, iz + 1), fx);
  const double x11 = lerp(lattice(ix, iy + 1, iz + 1), lattice(ix + 1, iy + 1, iz + 1), fx);
  return lerp(lerp(x00, x10, fy), lerp(x01, x11, fy), fz);
}

double fractal_noise(double x, double y, double z) {
  return 0.6 * value_noise(x, y, z) + 0.3 * value_noise(2.1 * x, 2.1 * y, 2.1 * z) +
         0.1 * value_noise(4.3 * x, 4.3 * y, 4.3 * z);
}

}  // namespace

bool in_floor_diamond(int x, int y) {
  if (y < 0 || y > 15) return false;
  const int yy = half_width_row(y);
  return x >= 15 - 2 * yy && x <= 16 + 2 * yy;
}

void draw_body(Canvas& canvas, int x, int y, BodyKind kind) {
  switch (kind) {
    case BodyKind::DUST: draw_dust(canvas, x, y); break;
    case BodyKind::ICE: draw_ice(canvas, x, y); break;
    case BodyKind::ROCK: draw_rock(canvas, x, y); break;
    case BodyKind::PLANET: draw_planet(canvas, x, y); break;
  }
}

void draw_cell(Canvas& canvas, int x, int y, BodyKind kind) {
  draw_floor(canvas, x, y);
  switch (kind) {
    case BodyKind::DUST: break;
    case BodyKind::ICE: draw_contact_shadow(canvas, x, y, 16.0, 11.5, 6.5, 2.2); break;
    case BodyKind::ROCK: draw_contact_shadow(canvas, x, y, 16.5, 11.5, 7.5, 2.2); break;
    case BodyKind::PLANET: draw_contact_shadow(canvas, x, y, 16.0, 13.0, 5.0, 1.6); break;
  }
  draw_body(canvas, x, y, kind);
}

void draw_sun(Canvas& canvas, int x, int y, int frame) {
  static constexpr std::array<Rgba, 6> SURFACE = {{
      {150, 42, 20, 255},
      {204, 74, 24, 255},
      {238, 118, 32, 255},
      {252, 166, 50, 255},
      {255, 210, 98, 255},
      {255, 244, 190, 255},
  }};
  constexpr double R = 28.0;
  constexpr double GLOW = 31.6;
  // The three frames sit on a circle in noise space, so every step of the
  // cycle (including the wrap from the last frame to the first) changes the
  // surface by the same small amount: a slow churn, never a flicker.
  const double phase = frame * 2.0 * PI / 3.0;
  const double ox = 0.2 * std::cos(phase), oy = 0.2 * std::sin(phase);
  const double oz = 0.12 * std::cos(phase + 1.0);
  for (int row = 0; row < 64; ++row) {
    for (int column = 0; column < 64; ++column) {
      const double dx = column + 0.5 - 32.0;
      const double dy = row + 0.5 - 32.0;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d <= R) {
        const double nx = dx / R, ny = dy / R;
        const double nz = std::sqrt(std::max(0.0, 1.0 - nx * nx - ny * ny));
        const double n = fractal_noise(2.6 * nx + 7.0 + ox, 2.6 * ny + 3.0 + oy, 2.6 * nz + oz);
        const double limb = 0.35 + 0.65 * std::sqrt(nz);
        const double value = limb * (0.55 + 0.9 * (n - 0.5)) + 0.32 * nz;
        const int level = std::clamp(static_cast<int>(value * 6.2) - 1, 0, 5);
        set_pixel(canvas, x + column, y + row, SURFACE[static_cast<size_t>(level)]);
      } else if (d <= GLOW) {
        // A stepped corona: three rings of fading warm light.
        const double t = (d - R) / (GLOW - R);
        const uint8_t alpha = t < 0.34 ? 170 : (t < 0.67 ? 96 : 40);
        set_pixel(canvas, x + column, y + row, Rgba{255, 138, 52, alpha});
      }
    }
  }
}
