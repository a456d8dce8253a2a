#include "app/desktop/desktop_loop.h"

#include <cstdlib>

#include "app/linux/display_loss.h"
#include "app/exit_key.h"
#include "raylib.h"

bool window_should_close() { return WindowShouldClose() || exit_requested() || display_lost(); }

int exit_status() { return display_lost() ? EXIT_FAILURE : EXIT_SUCCESS; }
