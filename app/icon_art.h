// The game's icon, drawn from its own sprite sheet: the sun, with a planet
// passing in front of it where the icon is large enough to show one. The
// desktop's icons and the window's own icon are both made here, so they
// always show the same picture.
#pragma once

#include <array>

#include "raylib.h"

// Every size the icon is drawn at, pixels square.
inline constexpr std::array<int, 6> ICON_SIZES = {16, 32, 48, 64, 128, 256};

// The icon at one of ICON_SIZES, from the sprite sheet in RGBA; the caller
// unloads it.
Image draw_icon(const Image& sheet, int size);
