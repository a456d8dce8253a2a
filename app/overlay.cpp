/*
 * Picks one set of texts by game.screen: a constant table for the menu, lines formatted from the
 * live game state for play and loss. Nothing is kept between frames; each number line is built
 * with scratch_format and handed straight to DrawText.
 */
#include "app/overlay.h"

#include <cinttypes>

#include "app/frame_scratch.h"
#include "game/board.h"
#include "game/game_state.h"

namespace {

constexpr int TEXT_SIZE = 24;
constexpr int HEADLINE_SIZE = 72;

struct FixedText {
  const char* text;
  int x, y;
  Color colour;
};

// Drawn row by row, so a new line of text needs only a new row. The key hints sit 32 pixels apart
// (y 324 to 420), which leaves 8 between lines of size 24.
constexpr FixedText MENU_TEXTS[] = {
    {"Made by Dravimo in 24 hours for Quarmel21", 64, 260, MAROON},
    {"Press [SPACE] / click [left mouse button] to start", 64, 324, ORANGE},
    {"Press [ESCAPE] to quit", 64, 356, ORANGE},
    {"Press [R] to restart", 64, 388, GOLD},
    {"Press [F4] to toggle post-processing effects", 64, 420, GOLD},
};

void draw_menu_texts() {
  for (const FixedText& line : MENU_TEXTS) DrawText(line.text, line.x, line.y, TEXT_SIZE, line.colour);
}

void draw_game_texts() {
  // Counted afresh every frame, so the texts always match the board drawn.
  const BodyCounts counts = count_bodies();
  const Objective& goal = game.objective;
  DrawText("Objective:", 64, 504, TEXT_SIZE, GOLD);
  // PRId64 gives the right length for an int64_t on each platform, where a plain %ld or %lld would
  // fit only some.
  DrawText(scratch_format("> Ice: %" PRId64 " / %" PRId64, counts.ice, goal.ice), 64, 546, TEXT_SIZE, GOLD);
  DrawText(scratch_format("> Rocks: %" PRId64 " / %" PRId64, counts.rocks, goal.rocks), 64, 588, TEXT_SIZE, GOLD);
  DrawText(scratch_format("> Planets: %" PRId64 " / %" PRId64, counts.planets, goal.planets), 64, 630,
           TEXT_SIZE, GOLD);
  DrawText(scratch_format("Level: %" PRId64, game.level), 1080, 504, TEXT_SIZE, GOLD);
  DrawText(scratch_format("Score: %" PRId64, game.score), 1080, 546, TEXT_SIZE, GOLD);
}

void draw_lost_texts() {
  DrawText("This system is out of balance !", 64, 256, HEADLINE_SIZE, RED);
  DrawText(scratch_format("Final level: %" PRId64, game.level), 640, 504, TEXT_SIZE, GOLD);
  DrawText(scratch_format("Final score: %" PRId64, game.score), 640, 546, TEXT_SIZE, GOLD);
  DrawText("Press [ESCAPE] to return to main menu", 640, 588, TEXT_SIZE, GOLD);
}

}  // namespace

void draw_overlay() {
  switch (game.screen) {
    case MENU: draw_menu_texts(); break;
    case GAME: draw_game_texts(); break;
    case LOST: draw_lost_texts(); break;
  }
}
