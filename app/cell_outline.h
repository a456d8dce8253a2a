// The shape the world pass draws each board cell as. A cell's art fills a
// diamond in the upper 32 x 16 of its 32 x 32 sheet cell, and the rest is
// transparent. This octagon holds every pixel of the diamond whole (its
// slanted edges run outside the diamond's pixel steps), so drawing only it
// gives the same pixels while shading about a quarter of the sprite's area.
// The sprite sheet's tests hold the art to it.
#pragma once

#include <array>

#include "raylib.h"

// Sheet pixels from the cell's top-left, anticlockwise on the screen as the
// library's front faces are; at zoom 4 every corner falls on a whole window
// pixel.
inline constexpr std::array<Vector2, 8> CELL_OUTLINE = {{
    {15, 0}, {0, 7.5f}, {0, 8.5f}, {15, 16}, {17, 16}, {32, 8.5f}, {32, 7.5f}, {17, 0},
}};
