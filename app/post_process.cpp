#include "app/post_process.h"

#include "app/app_state.h"
#include "app/draw_mode.h"
#include "app/input_snapshot.h"
#include "assets/embedded_assets.h"
#include "game/checked_index.h"
#include "rlgl.h"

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

RenderTexture2D load_render_target(int width, int height) {
  RenderTexture2D target{};
  target.id = rlLoadFramebuffer();
  if (target.id == 0) return target;
  rlEnableFramebuffer(target.id);
  target.texture = Texture2D{rlLoadTexture(nullptr, width, height, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1), width,
                             height, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
  rlFramebufferAttach(target.id, target.texture.id, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
  rlFramebufferComplete(target.id);
  rlDisableFramebuffer();
  return target;
}

void blit_render_target(bool target_opaque) {
  const Texture2D& texture = app.render_target.texture;
  const Rectangle upright = {0, 0, static_cast<float>(texture.width), -static_cast<float>(texture.height)};
  const Shader& shader = at(app.shaders, app.shader_index);
  // A slot whose text failed to compile holds no shader: copy the picture
  // plainly rather than hand the library an empty one.
  const bool use_shader = IsShaderValid(shader);
  // Over an opaque target both shaders give an alpha of at least 1, and
  // blending with alpha 1 keeps the source: off, it costs nothing.
  const bool blend = !target_opaque || straightforward_drawing();
  if (use_shader) BeginShaderMode(shader);
  if (!blend) begin_unblended();
  DrawTextureRec(texture, upright, Vector2{0, 0}, WHITE);
  if (!blend) end_unblended();
  if (use_shader) EndShaderMode();
}

void toggle_post_process_if_requested(bool pad_asked) {
  if (key_went_down(KEY_F4) || pad_asked) app.shader_index = (app.shader_index + 1) % 2;
}
