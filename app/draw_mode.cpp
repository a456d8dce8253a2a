#include "app/draw_mode.h"

#include "app/app_state.h"
#include "raylib.h"
#include "rlgl.h"

namespace {

struct DrawMode {
  bool straightforward;
  RenderTexture2D other_target;  // the target the other mode draws into
};

DrawMode draw_mode;

}  // namespace

void set_straightforward_drawing(bool on) {
  if (on == draw_mode.straightforward) return;
  // The straightforward target is the library's own, with its depth buffer.
  if (on && draw_mode.other_target.id == 0) draw_mode.other_target = LoadRenderTexture(app.width, app.height);
  const RenderTexture2D current = app.render_target;
  app.render_target = draw_mode.other_target;
  draw_mode.other_target = current;
  draw_mode.straightforward = on;
}

bool straightforward_drawing() { return draw_mode.straightforward; }

void begin_unblended() {
  rlDrawRenderBatchActive();
  rlDisableColorBlend();
}

void end_unblended() {
  rlDrawRenderBatchActive();
  rlEnableColorBlend();
}
