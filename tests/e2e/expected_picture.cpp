// Works out, independently of the game's drawing code, where things must
// appear in its window, for the picture tests to compare against.
//
//   expected_picture level SEED
//     The first level a run rolls when the random source starts from SEED:
//     the targets (ice rocks planets) on one line, then the board, 9 lines
//     of 9 characters (. void, d dust).
//   expected_picture play SEED < CLICKS
//     A run started from a fresh process seeded with SEED, then one click
//     per input line "ROW COLUMN" on that cell's face centre, as the rules
//     resolve it. After the start and after each click prints a line
//     "OUTCOME SOUND LEVEL SCORE ICE ROCKS PLANETS" (OUTCOME one of start,
//     none, merged, level_up, overshoot; SOUND the merge sound's index or
//     -1; the last three the targets), then the board, 9 lines of 9
//     characters (. void, d dust, i ice, r rock, p planet). It draws no
//     sound itself: the index is the one the random source gives the game.
//   expected_picture text < LINES
//     For each input line "X Y SIZE TEXT", the box of the pixels the
//     library's default font colours when TEXT is drawn with its top-left at
//     (X, Y) at SIZE pixels, as "x0 y0 x1 y1" (ends exclusive). Draws in a
//     window of its own, so it needs a display.
//   expected_picture ink < LINES
//     The same, each box followed by its pixels, one line of x1 - x0
//     characters per row ('#' coloured, '.' not): the glyphs themselves,
//     for a test to read a text's numbers back from the window.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/board.h"
#include "game/checked_index.h"
#include "game/game_state.h"
#include "game/level_generator.h"
#include "game/merge.h"
#include "game/random_source.h"
#include "game/screen_flow.h"
#include "raylib.h"
#include "rlgl.h"

namespace {

int print_level(uint64_t seed) {
  init_game();
  random_seed(seed);
  game.level = 1;
  roll_tiles();
  std::printf("%lld %lld %lld\n", static_cast<long long>(game.objective.ice),
              static_cast<long long>(game.objective.rocks), static_cast<long long>(game.objective.planets));
  for (int64_t row = 0; row < BOARD_SIZE; ++row) {
    for (int64_t column = 0; column < BOARD_SIZE; ++column) {
      std::putchar(game.tiles[static_cast<size_t>(row * BOARD_SIZE + column)] == DUST ? 'd' : '.');
    }
    std::putchar('\n');
  }
  return 0;
}

void print_state(const char* outcome, int64_t sound) {
  std::printf("%s %lld %lld %lld %lld %lld %lld\n", outcome, static_cast<long long>(sound),
              static_cast<long long>(game.level), static_cast<long long>(game.score),
              static_cast<long long>(game.objective.ice), static_cast<long long>(game.objective.rocks),
              static_cast<long long>(game.objective.planets));
  static constexpr std::array<char, TILE_TYPE_COUNT> LETTERS = {'.', 'd', 'i', 'r', 'p'};
  for (int64_t row = 0; row < BOARD_SIZE; ++row) {
    for (int64_t column = 0; column < BOARD_SIZE; ++column) {
      std::putchar(at(LETTERS, at(game.tiles, tile_index(row, column))));
    }
    std::putchar('\n');
  }
}

int print_play(uint64_t seed) {
  init_world_to_tile_mat();
  init_game();
  random_seed(seed);
  FrameEffects effects{};
  start_game(effects);
  print_state("start", -1);
  static constexpr std::array<const char*, 4> NAMES = {"none", "merged", "level_up", "overshoot"};
  long long row = 0, column = 0;
  while (std::scanf("%lld %lld", &row, &column) == 2) {
    // The face centre of the cell, the point a test clicks.
    const Vector2 world = {16.0f * static_cast<float>(column - row), 8.0f * static_cast<float>(column + row) + 8};
    const MergeOutcome outcome = resolve_click(world);
    // The game's own choice of merge sound, which draws from the same source.
    FrameEffects chosen{};
    record_outcome(outcome, chosen);
    const bool sounded = outcome == MERGED || outcome == LEVEL_UP;
    print_state(at(NAMES, outcome), sounded ? chosen.merge_sound_index : -1);
  }
  return 0;
}

// Draws the text white on black, as the overlay does, and measures it;
// with `ink`, prints its pixels too.
void print_text_box(int x, int y, int size, const char* text, bool ink) {
  BeginDrawing();
  ClearBackground(BLACK);
  DrawText(text, x, y, size, WHITE);
  rlDrawRenderBatchActive();
  Image image = LoadImageFromScreen();
  EndDrawing();
  ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
  const auto* pixels = static_cast<const unsigned char*>(image.data);
  int x0 = image.width, y0 = image.height, x1 = 0, y1 = 0;
  for (int py = 0; py < image.height; ++py) {
    for (int px = 0; px < image.width; ++px) {
      const unsigned char* p = pixels + (static_cast<size_t>(py) * static_cast<size_t>(image.width) + px) * 4;
      if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
      if (px < x0) x0 = px;
      if (py < y0) y0 = py;
      if (px + 1 > x1) x1 = px + 1;
      if (py + 1 > y1) y1 = py + 1;
    }
  }
  std::printf("%d %d %d %d\n", x0, y0, x1, y1);
  for (int py = y0; ink && py < y1; ++py) {
    for (int px = x0; px < x1; ++px) {
      const unsigned char* p = pixels + (static_cast<size_t>(py) * static_cast<size_t>(image.width) + px) * 4;
      std::putchar(p[0] == 0 && p[1] == 0 && p[2] == 0 ? '.' : '#');
    }
    std::putchar('\n');
  }
  UnloadImage(image);
  std::fflush(stdout);
}

int print_text_boxes(bool ink) {
  SetTraceLogLevel(LOG_ERROR);
  InitWindow(1280, 720, "expected_picture");
  if (!IsWindowReady()) return 1;
  char line[512];
  while (std::fgets(line, sizeof line, stdin)) {
    line[std::strcspn(line, "\n")] = '\0';
    int x = 0, y = 0, size = 0, used = 0;
    if (std::sscanf(line, "%d %d %d %n", &x, &y, &size, &used) != 3) {
      std::fprintf(stderr, "expected_picture: cannot read '%s'\n", line);
      return 2;
    }
    print_text_box(x, y, size, line + used, ink);
  }
  CloseWindow();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "level") == 0) return print_level(std::stoull(argv[2]));
  if (argc == 3 && std::strcmp(argv[1], "play") == 0) return print_play(std::stoull(argv[2]));
  if (argc == 2 && std::strcmp(argv[1], "text") == 0) return print_text_boxes(false);
  if (argc == 2 && std::strcmp(argv[1], "ink") == 0) return print_text_boxes(true);
  std::fprintf(stderr, "usage: %s level SEED | play SEED < CLICKS | text < LINES | ink < LINES\n", argv[0]);
  return 2;
}
