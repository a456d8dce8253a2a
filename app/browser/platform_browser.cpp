// The browser: the page's canvas with WebGL 2, one frame per animation
// frame, captures handed over as downloads. The page itself (web/index.html)
// scales the canvas, keeps the game's keys from the browser, wakes the audio
// and has the Restart and Menu buttons, which press R and ESCAPE here.
#include "app/platform.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "app/app_state.h"
#include "app/audio.h"
#include "app/capture/capture_files.h"
#include "app/input_snapshot.h"
#include "game/checked_index.h"
#include "raylib.h"

// The library takes input as it ends drawing: on the desktop that is when it
// reads the window system's queue, and a key that went down since the last
// frame shows as pressed in the update that follows. The browser instead
// runs input handlers between frames, before the next one begins, so by the
// end of drawing a new key would already count as old. The page therefore
// holds the events GLFW listens to and hands them over where the desktop
// library reads its queue (collect_input).
EM_JS(void, hold_input_events, (), {
  const held = [];
  Module.heldInput = held;
  Module.heldLeftPresses = 0;
  Module.heldEnterPresses = 0;
  // Up, Down, Left, Right: each keydown, repeats included.
  Module.heldArrowPresses = [ 0, 0, 0, 0 ];
  // The page's buttons press a key as a key would: down in the next frame,
  // up in the one after, so the press counts once and is never lost
  // between frames.
  Module.heldReleases = [];
  Module.pressKey = function(keyCode) {
    const event = function(type) {
      return {type : type, keyCode : keyCode, preventDefault : function(){}};
    };
    held.push([ GLFW.onKeydown, event("keydown") ]);
    Module.heldReleases.push([ GLFW.onKeyup, event("keyup") ]);
  };
  const hold = function(target, type, handler, call) {
    target.removeEventListener(type, handler, true);
    target.addEventListener(type, function(event) { held.push([ call || handler, event ]); }, true);
  };
  // The library knows a letter key by the legacy key code, which browsers
  // fill in from the layout's letter where it has Latin letters, and
  // otherwise as they each see fit. A key counts as the Latin letter the
  // layout gives it (as the menu names it, on Dvorak and AZERTY too);
  // a key that gives a letter of another script (к on a Russian layout)
  // as the letter of its US place, which `code` names (KeyR).
  const latinLetter = function(text) {
    const upper = text.toUpperCase();
    const ascii = text.length === 1 && text.charCodeAt(0) < 128;
    return ascii && upper >= "A" && upper <= "Z" ? upper.charCodeAt(0) : 0;
  };
  const letterCode = function(event) {
    const key = event.key || "", code = event.code || "";
    if (latinLetter(key)) return latinLetter(key);
    const place = code.length === 4 && code.substring(0, 3) === "Key" ? latinLetter(code.charAt(3)) : 0;
    return key.length === 1 && key.charCodeAt(0) > 127 ? place : 0;
  };
  const byLetter = function(handler) {
    return function(event) {
      const letter = letterCode(event);
      if (!letter || letter === event.keyCode) return handler(event);
      handler({
        type : event.type,
        keyCode : letter,
        preventDefault : function() { event.preventDefault(); }
      });
    };
  };
  const canvas = Module.canvas;
  hold(window, "keydown", GLFW.onKeydown, byLetter(GLFW.onKeydown));
  hold(window, "keypress", GLFW.onKeyPress);
  hold(window, "keyup", GLFW.onKeyup, byLetter(GLFW.onKeyup));
  hold(canvas, "touchmove", GLFW.onMousemove);
  hold(canvas, "touchstart", GLFW.onMouseButtonDown);
  hold(canvas, "touchcancel", GLFW.onMouseButtonUp);
  hold(canvas, "touchend", GLFW.onMouseButtonUp);
  hold(canvas, "mousemove", GLFW.onMousemove);
  hold(canvas, "mousedown", GLFW.onMouseButtonDown);
  // Counted too: a click that comes and goes between two frames is handed
  // over down and up at once, which the library's pressed query misses.
  canvas.addEventListener("mousedown", function(event) {
    if (event.button === 0) Module.heldLeftPresses++;
  }, true);
  // Enter is counted as it comes, with what was held with it: Alt+Enter is
  // the desktop's fullscreen key, and never a move of the game.
  window.addEventListener("keydown", function(event) {
    const enter = event.code === "Enter" || event.code === "NumpadEnter" || event.keyCode === 13;
    if (enter && !event.altKey && !event.repeat) Module.heldEnterPresses++;
    // The keypad's arrows by their keys, whether Num Lock is on or not.
    const arrows = [ [ "ArrowUp", "Numpad8" ], [ "ArrowDown", "Numpad2" ], [ "ArrowLeft", "Numpad4" ],
                     [ "ArrowRight", "Numpad6" ] ];
    for (let i = 0; i < arrows.length; i++) {
      if (arrows[i].indexOf(event.code) >= 0) Module.heldArrowPresses[i]++;
    }
  }, true);
  hold(canvas, "mouseup", GLFW.onMouseButtonUp);
  hold(canvas, "wheel", GLFW.onMouseWheel);
  hold(canvas, "mousewheel", GLFW.onMouseWheel);
  hold(canvas, "mouseenter", GLFW.onMouseenter);
  hold(canvas, "mouseleave", GLFW.onMouseleave);
});

// The library takes up a pad when the browser announces it, and listens
// only from the window's making on: a pad the browser knew before that (the
// page reloaded, a button pressed while the game loaded) is announced again.
EM_JS(void, announce_known_pads, (), {
  const pads = navigator.getGamepads ? navigator.getGamepads() : [];
  for (let i = 0; i < pads.length; i++) {
    if (!pads[i] || !pads[i].connected) continue;
    const event = new Event("gamepadconnected");
    Object.defineProperty(event, "gamepad", {value : pads[i]});
    window.dispatchEvent(event);
  }
});

// Enter presses in the input last handed over, and since.
EM_JS(int, take_enter_presses, (), {
  const presses = Module.heldEnterPresses;
  Module.heldEnterPresses = 0;
  return presses;
});

// The same for an arrow, 0 to 3 for Up, Down, Left, Right.
EM_JS(int, take_arrow_presses, (int step), {
  const presses = Module.heldArrowPresses[step];
  Module.heldArrowPresses[step] = 0;
  return presses;
});

// Hands over the held events; returns how many left-button presses they held.
EM_JS(int, deliver_held_input, (), {
  const held = Module.heldInput;
  for (let i = 0; i < held.length; i++) held[i][0](held[i][1]);
  held.length = 0;
  // Buttons pressed for this frame come up in the next.
  held.push(...Module.heldReleases);
  Module.heldReleases.length = 0;
  const presses = Module.heldLeftPresses;
  Module.heldLeftPresses = 0;
  return presses;
});

// Left-button, Enter and arrow presses in the input last handed over.
static int collected_left_presses;
static int collected_enter_presses;
static std::array<int, 4> collected_arrow_presses;

bool open_window() {
  InitWindow(app.width, app.height, app.title);
  if (IsWindowReady()) {
    hold_input_events();
    announce_known_pads();
    return true;
  }
  // The page checks for WebGL 2 before it loads the game; this is for a
  // context that is refused all the same.
  std::fprintf(stderr, "orvanel: cannot draw on the page: the browser gave no WebGL 2 context\n");
  return false;
}

// The browser already paces the frames; a cap would make the library wait
// in a busy loop on the page's only thread.
void pace_frames() {}

// A hidden tab runs none of the game's frames: the game stands still where
// the player left it, and its music rests with it rather than play on in a
// tab they left (or from a phone they put away); it goes on from the same
// place when they are back. A sound already playing ends as it would.
static EM_BOOL rest_music_while_hidden(int, const EmscriptenVisibilityChangeEvent* event, void*) {
  rest_music(event->hidden);
  return EM_FALSE;
}

// Web Audio is always there, so there is no probe to quiet; the browser
// keeps it silent until the player's first click or key press. It owns the
// page's audio too: there is no sound server to lose.
void open_audio_device() {
  InitAudioDevice();
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, rest_music_while_hidden);
}

bool sound_is_on() { return IsAudioDeviceReady(); }

// The canvas keeps its 1280 x 720 pixels; the browser scales the page.
void begin_window_drawing() { BeginDrawing(); }

void present_frame() { EndDrawing(); }

void collect_input() {
  collected_left_presses = deliver_held_input();
  collected_enter_presses = take_enter_presses();
  for (int step = 0; step < 4; ++step) at(collected_arrow_presses, step) = take_arrow_presses(step);
}

// A touch reaches the library as a press without a mousedown to count.
bool left_button_went_down() { return collected_left_presses > 0 || IsMouseButtonPressed(MOUSE_BUTTON_LEFT); }

bool enter_went_down() { return collected_enter_presses > 0; }

int arrow_presses(int64_t step) { return at(collected_arrow_presses, step); }

// The page hands letter keys over by letter already (hold_input_events).
bool letter_went_down(int letter) { return key_went_down(letter); }

bool letter_down(int letter) { return IsKeyDown(letter); }

// Offers the in-memory file as a download under its own name.
EM_JS(void, offer_download, (const char* path), {
  const name = UTF8ToString(path);
  const bytes = FS.readFile(name);
  const type = name.endsWith(".png") ? "image/png" : "image/gif";
  const url = URL.createObjectURL(new Blob([bytes], {type : type}));
  const link = document.createElement("a");
  link.href = url;
  link.download = name.substring(name.lastIndexOf("/") + 1);
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download holds its own copy once it has started.
  setTimeout(function() { URL.revokeObjectURL(url); }, 60000);
});

// The library's own calls. The page never ends the frame loop (it cannot
// close its own tab), so the game's shutdown does not run in a page.
// The page's folder is its own: every file in it is this game's.
bool process_gone(int) { return false; }

// Nothing in a page can keep it: the browser never waits on a device.
void begin_shutdown() {}

void close_audio_device() { CloseAudioDevice(); }

void close_window() { CloseWindow(); }

// The page's files are in memory, where a write never waits: a recording
// is written at once, on the frame, and nothing needs flushing.
struct CaptureWriter {
  int fd;
  int error;  // errno of the first failed write; 0 while none failed
};

CaptureWriter* start_capture_writer(int fd) { return new CaptureWriter{fd, 0}; }

bool capture_writer_take(CaptureWriter* writer, std::vector<uint8_t>* bytes) {
  if (!writer->error && !write_fully(writer->fd, bytes->data(), bytes->size())) writer->error = errno;
  bytes->clear();
  if (writer->error) errno = writer->error;
  return writer->error == 0;
}

bool finish_capture_writer(CaptureWriter* writer) {
  const int error = writer->error;
  delete writer;
  if (error) errno = error;
  return error == 0;
}

void abandon_capture_writer(CaptureWriter* writer, const char* temp) {
  close(writer->fd);
  if (temp[0] != '\0') unlink(temp);
  delete writer;
}

// Nothing bounds the page's ending (begin_shutdown), so nothing waits on
// the pace of a save.
void capture_step_done(double) {}

void deliver_capture(const char* path) {
  offer_download(path);
  // Page memory is all the page has; the numbering still moves on, so a
  // later capture never reuses the name.
  std::remove(path);
}
