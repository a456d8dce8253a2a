// The frame is always drawn at the design's 1280 x 720, so every rule, the
// hover and the captures see the same pixels whatever the window. Where the
// window's drawable is exactly that size (an unscaled window at its opening
// size) it is drawn straight into the window, as it always was. Otherwise
// (a resized or maximised window, fullscreen, a high-density output, or
// both) it is drawn into a texture of its own, then copied to the largest
// 16:9 rectangle the drawable holds, centred, the rest black.
//
// The copy samples nearest. At whole scales (2 on a high-density output, 3
// on a 4K screen) each frame pixel is an exact block. Between them the
// picture still fills the window rather than keeping a whole scale with
// wide bars: at 1920 x 1080 (1.5) each world pixel, 4 x 4 frame pixels, is
// an exact 6 x 6 block, and only the one-pixel lines of the grid effect and
// of the overlay's font come out one or two pixels wide. Blurring instead
// would soften the pixel art everywhere.
#include "app/desktop/drawable_scale.h"

#include <SDL2/SDL.h>

#include "app/app_state.h"
#include "app/post_process.h"
#include "raylib.h"
#include "rlgl.h"

namespace {

// OpenGL's mask for the colour buffer in a framebuffer copy.
constexpr int COLOUR_BUFFER_BIT = 0x4000;

// Where the frame goes in the drawable, in the drawable's pixels counted
// from its lower left, as OpenGL counts them.
struct PictureBox {
  int x, y, width, height;
};

struct ScaledFrame {
  RenderTexture2D frame;  // made on the first frame drawn aside
  bool drawing_aside;     // this frame is being drawn into it
  PictureBox box;
};

ScaledFrame scaled_frame;

// The window's size in window units (where the mouse is read) and its
// drawable's in pixels.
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

// The largest 16:9 rectangle the drawable holds, centred. Rounded so that a
// drawable of a whole multiple of the frame is filled exactly.
PictureBox picture_box(const DrawableSize& size) {
  PictureBox box{};
  if (static_cast<long long>(size.width) * app.height <= static_cast<long long>(size.height) * app.width) {
    box.width = size.width;
    box.height = static_cast<int>((static_cast<long long>(size.width) * app.height + app.width / 2) / app.width);
  } else {
    box.height = size.height;
    box.width = static_cast<int>((static_cast<long long>(size.height) * app.width + app.height / 2) / app.height);
  }
  box.x = (size.width - box.width) / 2;
  box.y = (size.height - box.height) / 2;
  return box;
}

// The mouse, read by the library in window units, in the frame's pixels: a
// point on the bars lies outside the frame, beside the board.
void map_mouse_to_frame(const DrawableSize& size, const PictureBox& box) {
  if (box.width <= 0 || box.height <= 0 || size.width <= 0 || size.height <= 0) return;
  const float units_x = static_cast<float>(size.window_width) / static_cast<float>(size.width);
  const float units_y = static_cast<float>(size.window_height) / static_cast<float>(size.height);
  // The box's top edge, counted from the drawable's top.
  const int top = size.height - box.y - box.height;
  SetMouseOffset(-static_cast<int>(static_cast<float>(box.x) * units_x),
                 -static_cast<int>(static_cast<float>(top) * units_y));
  SetMouseScale(static_cast<float>(app.width) / (static_cast<float>(box.width) * units_x),
                static_cast<float>(app.height) / (static_cast<float>(box.height) * units_y));
}

void show_frame_drawn_aside() {
  const PictureBox& box = scaled_frame.box;
  EndTextureMode();
  rlClearColor(0, 0, 0, 255);
  rlClearScreenBuffers();
  rlBindFramebuffer(RL_READ_FRAMEBUFFER, scaled_frame.frame.id);
  rlBindFramebuffer(RL_DRAW_FRAMEBUFFER, 0);
  rlBlitFramebuffer(0, 0, app.width, app.height, box.x, box.y, box.x + box.width, box.y + box.height,
                    COLOUR_BUFFER_BIT);
  rlDisableFramebuffer();
}

}  // namespace

void ask_for_full_density_drawable() { SetConfigFlags(FLAG_WINDOW_HIGHDPI); }

void begin_window_drawing_scaled() {
  BeginDrawing();
  const DrawableSize size = drawable_size();
  scaled_frame.drawing_aside = size.width != app.width || size.height != app.height ||
                               size.window_width != app.width || size.window_height != app.height;
  if (!scaled_frame.drawing_aside) {
    SetMouseOffset(0, 0);
    SetMouseScale(1.0F, 1.0F);
    return;
  }
  if (scaled_frame.frame.id == 0) scaled_frame.frame = load_render_target(app.width, app.height);
  scaled_frame.box = picture_box(size);
  map_mouse_to_frame(size, scaled_frame.box);
  BeginTextureMode(scaled_frame.frame);
}

void end_window_drawing() {
  if (scaled_frame.drawing_aside) show_frame_drawn_aside();
  EndDrawing();
}
