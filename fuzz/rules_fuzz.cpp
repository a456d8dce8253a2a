// Feeds the rules a stream of frames made from the fuzzer's bytes and checks,
// after every frame, what must hold whatever the player does.
//
// Input layout: 8 bytes of random seed, then 12 bytes per frame:
//   byte 0      keys: bit 0 SPACE, 1 ESCAPE, 2 R, 3 G held, 4 left click,
//               5 a pad's A, 6 its B, 7 its Y
//   byte 1      how dt is chosen (high bits); bits 0-3 the arrows (Up, Down,
//               Left, Right) pressed and the pad's D-pad held alike, bit 4
//               Enter, bit 5 the mouse moved
//   bytes 2-3   dt detail
//   bytes 4-7   mouse x, bytes 8-11 mouse y: a board-sized spread most of the
//               time, any finite float otherwise
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/board.h"
#include "game/board_cursor.h"
#include "game/checked_index.h"
#include "game/game_state.h"
#include "game/random_source.h"
#include "game/screen_flow.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

uint8_t take_u8(Reader& r) { return r.pos < r.size ? r.data[r.pos++] : 0; }

uint32_t take_u32(Reader& r) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(take_u8(r)) << (8 * i);
  return v;
}

uint64_t take_u64(Reader& r) {
  const uint64_t low = take_u32(r);
  return low | (static_cast<uint64_t>(take_u32(r)) << 32);
}

// Mostly points near the board (world x -160..160, y 0..160 at play zoom),
// sometimes any finite float: huge magnitudes, subnormals, negative zero.
float coordinate(uint32_t bits, float centre, float spread) {
  if ((bits & 0xF) != 0) {
    return centre + spread * (static_cast<float>(bits >> 4) / static_cast<float>(1u << 28) - 0.5f);
  }
  float f;
  std::memcpy(&f, &bits, sizeof f);
  if (!std::isfinite(f)) f = (bits & 0x80000000u) ? -3.0e38f : 3.0e38f;
  return f;
}

float frame_time(uint8_t mode, uint16_t detail) {
  switch (mode >> 6) {
    case 0: return 1.0f / 60.0f;
    case 1: return static_cast<float>(detail) / 65535.0f * 0.1f;  // 0 to 100 ms
    case 2: return static_cast<float>(detail) / 65535.0f * 5.0f;  // stalls up to 5 s
    default: return (detail & 1) ? 0.0f : 1.0f / 30.0f;
  }
}

[[noreturn]] void fail(const char* what, int64_t frame) {
  std::fprintf(stderr, "invariant broken after frame %lld: %s (screen %lld, level %lld, score %lld)\n",
               static_cast<long long>(frame), what, static_cast<long long>(game.screen),
               static_cast<long long>(game.level), static_cast<long long>(game.score));
  std::abort();
}

struct RunTracker {
  int64_t last_score;
  int64_t last_level;
};

void check(const RunTracker& before, int64_t frame) {
  if (game.screen < MENU || game.screen > LOST) fail("screen out of range", frame);
  if (!on_board(board_cursor.row, board_cursor.column)) fail("the board cursor left the board", frame);
  if (game.sun.frame < 0 || game.sun.frame > 2) fail("sun frame out of range", frame);
  for (const TileType t : game.tiles) {
    if (t < VOID || t > PLANET) fail("cell holds no tile type", frame);
  }
  if (game.screen == MENU) return;
  if (game.level < 1) fail("level below 1 during a run", frame);
  // A run restarts at level 1 with score 0; otherwise the score only grows
  // and the level only climbs.
  const bool restarted = game.level == 1 && game.score == 0;
  if (!restarted && game.score < before.last_score) fail("score fell within a run", frame);
  if (!restarted && game.level < before.last_level) fail("level fell within a run", frame);
  if (game.screen == GAME) {
    const BodyCounts c = count_bodies();
    const Objective& o = game.objective;
    if (c.ice > o.ice || c.rocks > o.rocks || c.planets > o.planets) fail("a count exceeds its target", frame);
    if (o.ice < 1 || o.ice > 3 || o.rocks < 1 || o.rocks > 3 || o.planets < 1 || o.planets > 3) {
      fail("a target outside 1 to 3", frame);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader r{data, size, 0};
  random_seed(take_u64(r));
  init_world_to_tile_mat();
  init_game();

  RunTracker tracker{0, 0};
  for (int64_t frame = 0; r.pos < r.size; ++frame) {
    const uint8_t keys = take_u8(r);
    const uint8_t mode = take_u8(r);
    const auto detail = static_cast<uint16_t>(take_u8(r) | (take_u8(r) << 8));
    const uint32_t x_bits = take_u32(r), y_bits = take_u32(r);
    FrameInput input{
        .dt = frame_time(mode, detail),
        .space_pressed = (keys & 1) != 0,
        .escape_pressed = (keys & 2) != 0,
        .r_pressed = (keys & 4) != 0,
        .g_down = (keys & 8) != 0,
        .left_pressed = (keys & 16) != 0,
        .mouse_world = {coordinate(x_bits, 0.0f, 320.0f), coordinate(y_bits, 80.0f, 180.0f)},
        .enter_pressed = (mode & 16) != 0,
        .mouse_moved = (mode & 32) != 0,
    };
    constexpr std::array<int, 4> DPAD = {GAMEPAD_BUTTON_LEFT_FACE_UP, GAMEPAD_BUTTON_LEFT_FACE_DOWN,
                                         GAMEPAD_BUTTON_LEFT_FACE_LEFT, GAMEPAD_BUTTON_LEFT_FACE_RIGHT};
    PadInput& pad = at(input.pads, 0);
    pad.connected = true;
    for (int64_t i = 0; i < 4; ++i) {
      at(input.arrows, i) = (mode >> i) & 1;
      at(pad.down, at(DPAD, i)) = at(input.arrows, i) != 0;
    }
    at(pad.pressed, GAMEPAD_BUTTON_RIGHT_FACE_DOWN) = (keys & 32) != 0;
    at(pad.pressed, GAMEPAD_BUTTON_RIGHT_FACE_RIGHT) = (keys & 64) != 0;
    at(pad.pressed, GAMEPAD_BUTTON_RIGHT_FACE_UP) = (keys & 128) != 0;
    const FrameEffects effects = update(input);
    if ((effects.outcome == MERGED || effects.outcome == LEVEL_UP) && (effects.merge_sound_index < 0 || effects.merge_sound_index > 2)) {
      fail("merge sound index out of range", frame);
    }
    check(tracker, frame);
    tracker = RunTracker{game.score, game.level};
  }
  return 0;
}
