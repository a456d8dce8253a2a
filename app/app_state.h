// The shell's record: the window's settings and every resource the program
// holds. One global `app`, filled at start-up and kept until the process ends.
#pragma once

#include <array>
#include <cstdint>

#include "raylib.h"

struct App {
  int32_t width;          // window width, pixels
  int32_t height;         // window height, pixels
  const char* title;
  uint32_t window_flags;  // applied after the window is created
  int32_t target_fps;
  RenderTexture2D render_target;  // the world pass draws here, window-sized
  int32_t shader_index;           // selected post-process slot, 0 or 1
  std::array<Shader, 2> shaders;  // 0: pixel grid and glow, 1: plain copy
  Texture2D sheet;
  Texture2D menu_art;
  Music music;
  Sound lose_sound;
  std::array<Sound, 3> merge_sounds;
};

extern App app;

void init_app();
