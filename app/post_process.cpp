#include "app/post_process.h"

#include "app/app_state.h"
#include "app/input_snapshot.h"
#include "assets/embedded_assets.h"
#include "game/checked_index.h"

std::array<const char*, 2> shaderSources;

void init_shader_sources() {
#ifdef ORVANEL_BROKEN_GRID_SHADER
  // Test build: a grid shader that cannot compile, to prove the blit falls
  // back to a plain copy.
  shaderSources[0] = "#version 330\nthis is not GLSL\n";
#else
  shaderSources[0] = reinterpret_cast<const char*>(ASSET_PIXEL_GRID_FRAG.data);
#endif
  shaderSources[1] = reinterpret_cast<const char*>(ASSET_PASSTHROUGH_FRAG.data);
}

void load_shaders() {
  for (int64_t slot = 0; slot < 2; ++slot) {
    const Shader shader = LoadShaderFromMemory(nullptr, at(shaderSources, slot));
    if (IsShaderValid(shader)) {
      UnloadShader(at(app.shaders, slot));
      at(app.shaders, slot) = shader;
    }
  }
  app.shader_index = 0;
}

void blit_render_target() {
  const Texture2D& texture = app.render_target.texture;
  const Rectangle upright = {0, 0, static_cast<float>(texture.width), -static_cast<float>(texture.height)};
  const Shader& shader = at(app.shaders, app.shader_index);
  // A slot whose text failed to compile holds no shader: copy the picture
  // plainly rather than hand the library an empty one.
  const bool use_shader = IsShaderValid(shader);
  if (use_shader) BeginShaderMode(shader);
  DrawTextureRec(texture, upright, Vector2{0, 0}, WHITE);
  if (use_shader) EndShaderMode();
}

void toggle_post_process_if_requested() {
  if (key_went_down(KEY_F4)) app.shader_index = (app.shader_index + 1) % 2;
}
