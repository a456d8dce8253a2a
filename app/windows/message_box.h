// A start-up failure, shown where a player who started the game from the
// Start menu, with no terminal, sees it.
#pragma once

// Shows that the window could not be opened and SDL's `cause` in a message
// box, with what the player can do about it, and waits until it is closed.
void show_start_up_failure(const char* cause);
