/*
 * Latches the wish to quit: once check_exit_key sees the current key go down, the request stands
 * until init_exit_key, even if apply_exit_key then changes or clears the key.
 */
#include "app/exit_key.h"

#include "app/input_snapshot.h"
#include "raylib.h"

namespace {

struct ExitKey {
  int key;  // KEY_NULL while no key quits
  bool requested;
};

ExitKey exit_key = {KEY_ESCAPE, false};

}  // namespace

void init_exit_key() {
  SetExitKey(KEY_NULL);
  exit_key = ExitKey{KEY_ESCAPE, false};
}

void check_exit_key() {
  if (exit_key.key != KEY_NULL && key_went_down(exit_key.key)) exit_key.requested = true;
}

void apply_exit_key(const FrameEffects& effects) {
  if (effects.exit_key_changed) exit_key.key = effects.exit_key;
}

bool exit_requested() { return exit_key.requested; }
