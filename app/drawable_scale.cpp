// On a scaled output SDL hands the window a drawable of scale x scale device
// pixels per window pixel, while the library still lays out, draws and reads
// the mouse in window pixels, into a viewport of the window's size. There the
// frame is drawn exactly as on an unscaled desktop, but into a target of the
// window's 1280 x 720 pixels, which is then spread over the whole drawable
// with nearest sampling: every pixel of the render target, of the grid
// effect and of the overlay's font alike becomes one clean block. Where the
// drawable is the window's size, frames are drawn straight to the window.
#include "app/drawable_scale.h"

#include <SDL2/SDL.h>

#include "app/app_state.h"
#include "app/draw_mode.h"
#include "app/platform.h"
#include "app/post_process.h"
#include "raylib.h"
#include "rlgl.h"

namespace {

struct ScaledFrame {
  RenderTexture2D target;  // the frame in window pixels; made on the first scaled frame
  int filter;              // the target's current sampling
  bool active;             // this frame is drawn into the target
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

// Whole multiples are sampled nearest, so each game pixel is a scale x scale
// block. A drawable of any other size (a fractional scale, which SDL 2 on
// Wayland never hands out: it asks for the next whole one and leaves the
// compositor to shrink the buffer) is filled evenly with linear filtering,
// never with rows and columns of uneven widths.
int filter_for(const DrawableSize& size) {
  const bool whole = size.window_width > 0 && size.window_height > 0 && size.width % size.window_width == 0 &&
                     size.height % size.window_height == 0 &&
                     size.width / size.window_width == size.height / size.window_height;
  return whole ? TEXTURE_FILTER_POINT : TEXTURE_FILTER_BILINEAR;
}

// Draws the finished frame over the whole drawable. The projection still
// maps the window's pixels, so widening the viewport to the drawable scales
// the picture and nothing else; the mouse, in window pixels, stays on it.
void present_scaled(const DrawableSize& size) {
  const Texture2D& texture = scaled_frame.target.texture;
  const int filter = filter_for(size);
  if (filter != scaled_frame.filter) {
    SetTextureFilter(texture, filter);
    scaled_frame.filter = filter;
  }
  rlViewport(0, 0, size.width, size.height);
  const Rectangle upright = {0, 0, static_cast<float>(texture.width), -static_cast<float>(texture.height)};
  // A straight copy: the frame's own alpha goes to the window as it would
  // unscaled.
  begin_unblended();
  DrawTextureRec(texture, upright, Vector2{0, 0}, WHITE);
  end_unblended();
  rlViewport(0, 0, GetRenderWidth(), GetRenderHeight());
}

}  // namespace

void ask_for_full_density_drawable() { SetConfigFlags(FLAG_WINDOW_HIGHDPI); }

void begin_window_drawing() {
  BeginDrawing();
  const DrawableSize size = drawable_size();
  scaled_frame.active = size.width != size.window_width || size.height != size.window_height;
  if (!scaled_frame.active) return;
  if (scaled_frame.target.id == 0) {
    scaled_frame.target = load_render_target(app.width, app.height);
    scaled_frame.filter = TEXTURE_FILTER_POINT;
  }
  BeginTextureMode(scaled_frame.target);
}

void end_window_drawing() {
  if (scaled_frame.active) {
    EndTextureMode();
    present_scaled(drawable_size());
  }
  EndDrawing();
}
