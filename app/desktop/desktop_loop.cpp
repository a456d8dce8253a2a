/*
 * Merges three reasons to stop, then derives the exit status.
 */
#include "app/desktop/desktop_loop.h"

#include <cstdlib>

#include "app/desktop/desktop_platform.h"
#include "app/exit_key.h"
#include "raylib.h"

bool window_should_close() { return WindowShouldClose() || exit_requested() || desktop_gone(); }

// Asked afresh, so a desktop lost after the loop counts too.
int exit_status() { return desktop_gone() ? desktop_gone_status() : EXIT_SUCCESS; }
