// The render target reaches the window through one of two fragment shaders:
// slot 0 draws a faint pixel grid and a soft glow, slot 1 copies it. F4,
// or a pad's Back, switches between them on every screen.
#pragma once

#include <array>

#include "raylib.h"

// The two shader texts, set during global initialisation: 0 the pixel grid,
// 1 the pass-through.
extern std::array<const char*, 2> shaderSources;

void init_shader_sources();

// Compiles both slots; a slot keeps its old shader if the text fails.
void load_shaders();

// The world pass's window-sized target: colour only, since nothing it draws
// uses depth.
RenderTexture2D load_render_target(int width, int height);

// Draws the render target upright at (0, 0) through the selected shader;
// `target_opaque` when no pixel of it is translucent, so that blending
// could change nothing and is left off.
void blit_render_target(bool target_opaque);

// F4, or a pad's Back (`pad_asked`, which the rules report).
void toggle_post_process_if_requested(bool pad_asked);
