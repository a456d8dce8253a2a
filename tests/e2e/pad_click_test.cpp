// One held left click counts in one frame, also with a game controller
// connected at launch. The library then gets the controller's "added" event
// again in its first poll; unpatched, it stopped reading the queue there
// (scripts/patches/raylib/sdl-gamepad-slots.patch), so a mouse press
// queued behind it reached the library's own pressed query a frame after
// the shell's event watch counted it; taking the press from both would
// count it twice, and a click that starts a run would also merge.
// Runs in-process on the real shell with a virtual controller (SDL's), and
// queues the two events itself. Needs a display.
#include <SDL2/SDL.h>

#include <cstdio>

#include "app/frame_loop.h"
#include "app/input_snapshot.h"
#include "raylib.h"

int main() {
  // The controller is there before the window, as if plugged in at launch.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0 ||
      SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0) < 0) {
    std::printf("FAIL: no virtual controller: %s\n", SDL_GetError());
    return 1;
  }
  init_globals();
  if (!start_up()) return 1;
  if (!IsGamepadAvailable(0)) {
    std::printf("FAIL: the library did not open the controller at start-up\n");
    shut_down();
    return 1;
  }
  // Let start-up's own events pass.
  for (int i = 0; i < 3; ++i) run_frame();

  SDL_Event added{};
  added.type = SDL_JOYDEVICEADDED;
  added.jdevice.which = 0;  // the controller's device index, which equals its instance id
  SDL_Event press{};
  press.type = SDL_MOUSEBUTTONDOWN;
  press.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  press.button.button = SDL_BUTTON_LEFT;
  press.button.state = SDL_PRESSED;
  press.button.clicks = 1;
  press.button.x = 5;
  press.button.y = 5;
  SDL_PushEvent(&added);
  SDL_PushEvent(&press);

  // The button stays down: only the frame it went down in may see a press.
  int frames_pressed = 0;
  for (int frame = 0; frame < 4; ++frame) {
    BeginDrawing();
    EndDrawing();
    collect_frame_input();
    const FrameInput input = read_frame_input(0.0f);
    std::printf("frame %d: left %s\n", frame, input.left_pressed ? "pressed" : "not pressed");
    if (input.left_pressed) ++frames_pressed;
  }
  shut_down();
  if (frames_pressed != 1) {
    std::printf("FAIL: one held click counted in %d frames\n", frames_pressed);
    return 1;
  }
  std::printf("PASS: one held click counted in one frame\n");
  return 0;
}
