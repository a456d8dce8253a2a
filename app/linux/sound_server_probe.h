// Asks the sound server how the game's own stream is doing, for when the
// mixer has gone quiet. The audio library cannot tell the game: it takes no
// word from the game on its device's events, and on a server that went away
// it hears nothing either (its stream fails and its thread sleeps in a poll
// that nothing wakes). The server itself knows a stream that is merely held
// (its sink suspended, the stream corked, a device still waking up) from
// one it no longer has.
#pragma once

#include <atomic>

#include "app/desktop/desktop_platform.h"

// STREAM_GONE: no server answers, or it has no stream of this process.
// STREAM_HELD: the stream is there but its sink is suspended or the stream
// corked. STREAM_WAITING: the stream is there and its sink runs.
// Blocks for up to about two seconds, or until `give_up`; call it off the
// main thread.
StreamVerdict ask_sound_server(const std::atomic<bool>& give_up);
