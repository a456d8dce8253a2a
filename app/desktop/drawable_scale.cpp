// On a scaled output SDL hands the window a drawable of scale x scale device
// pixels per window pixel, while the library still lays out, draws and reads
// the mouse in window pixels, into a viewport of the window's size at the
// drawable's lower left. The frame is drawn there exactly as on an unscaled
// desktop (the same pixels, since drawing into a texture instead can round a
// texel choice the other way), and captures read it there. Before it is
// shown, it is copied aside and spread over the whole drawable with nearest
// sampling: every pixel of the render target, of the grid effect and of the
// overlay's font alike becomes one clean block. Where the drawable is the
// window's size, nothing is added.
#include "app/desktop/drawable_scale.h"

#include <SDL2/SDL.h>

#include "app/app_state.h"
#include "app/draw_mode.h"
#include "app/post_process.h"
#include "raylib.h"
#include "rlgl.h"

namespace {

// OpenGL's mask for the colour buffer in a framebuffer copy.
constexpr int COLOUR_BUFFER_BIT = 0x4000;

struct ScaledFrame {
  RenderTexture2D copy;  // the frame in window pixels; made on the first scaled frame
  int filter;            // the copy's current sampling
};

ScaledFrame scaled_frame;

// The drawable's size in device pixels against the window's in window pixels.
struct DrawableSize {
  int window_width, window_height;
  int width, height;
};

DrawableSize drawable_size() {
  DrawableSize size{};
  auto* window = static_cast<SDL_Window*>(GetWindowHandle());
  SDL_GetWindowSize(window, &size.window_width, &size.window_height);
  SDL_GL_GetDrawableSize(window, &size.width, &size.height);
  return size;
}

// The whole number of device pixels to a window pixel each way, or 0 where
// the drawable is no whole multiple of the window.
int whole_scale(const DrawableSize& size) {
  if (size.window_width <= 0 || size.window_height <= 0) return 0;
  const int scale = size.width / size.window_width;
  return size.width == scale * size.window_width && size.height == scale * size.window_height ? scale : 0;
}

void set_copy_filter(int filter) {
  if (filter == scaled_frame.filter) return;
  SetTextureFilter(scaled_frame.copy.texture, filter);
  scaled_frame.filter = filter;
}

// A drawable of another size (a fractional scale, which SDL 2 on Wayland
// never hands out: it asks for the next whole one and leaves the compositor
// to shrink the buffer) is filled evenly with linear filtering, never with
// rows and columns of uneven widths. The projection still maps the window's
// pixels, so widening the viewport to the drawable scales the picture and
// nothing else; the mouse, in window pixels, stays on it.
void spread_evenly(const DrawableSize& size) {
  const Texture2D& texture = scaled_frame.copy.texture;
  set_copy_filter(TEXTURE_FILTER_BILINEAR);
  rlViewport(0, 0, size.width, size.height);
  const Rectangle upright = {0, 0, static_cast<float>(texture.width), -static_cast<float>(texture.height)};
  begin_unblended();
  DrawTextureRec(texture, upright, Vector2{0, 0}, WHITE);
  end_unblended();
  rlViewport(0, 0, GetRenderWidth(), GetRenderHeight());
}

void present_scaled(const DrawableSize& size) {
  rlDrawRenderBatchActive();
  if (scaled_frame.copy.id == 0) {
    scaled_frame.copy = load_render_target(app.width, app.height);
    scaled_frame.filter = TEXTURE_FILTER_POINT;
  }
  // The frame, from the drawable's lower left, where the viewport put it.
  rlBindFramebuffer(RL_READ_FRAMEBUFFER, 0);
  rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, scaled_frame.copy.id);
  rlBlitFramebuffer(0, 0, app.width, app.height, 0, 0, app.width, app.height, COLOUR_BUFFER_BIT);
  const int scale = whole_scale(size);
  if (scale > 0) {
    // A copy with nearest sampling makes each pixel an exact scale x scale
    // block, the window's top left at the drawable's top left.
    rlBindFramebuffer(RL_READ_FRAMEBUFFER, scaled_frame.copy.id);
    rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
    rlBlitFramebuffer(0, 0, app.width, app.height, 0, size.height - scale * app.height, scale * app.width,
                      size.height, COLOUR_BUFFER_BIT);
    rlDisableFramebuffer();
    return;
  }
  rlDisableFramebuffer();
  spread_evenly(size);
}

}  // namespace

void ask_for_full_density_drawable() { SetConfigFlags(FLAG_WINDOW_HIGHDPI); }

void end_window_drawing() {
  const DrawableSize size = drawable_size();
  if (size.width != size.window_width || size.height != size.window_height) present_scaled(size);
  EndDrawing();
}
