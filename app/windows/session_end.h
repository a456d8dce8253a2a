// Logging off, shutting down or restarting Windows asks every window
// whether the session may end (WM_QUERYENDSESSION), then tells it that it
// does (WM_ENDSESSION), and ends the process once the window has answered.
// SDL 2 passes neither on, so the game watches its window's messages for
// them itself.
#pragma once

struct SDL_Window;

// Right after the window opened: from now on the session's end finishes a
// recording, then ends the game, with status 0, before the window answers.
void watch_session_end(SDL_Window* window);

// True once the session is ending; any thread.
bool session_ending();

// Before the game closes its own window.
void stop_watching_session_end();
