// Shared by the rules tests: a fixture that puts the global `game` back in
// its start-of-process state before every test, and boards drawn as ASCII
// art, 9 lines of 9 characters, row 0 on top:
//   '.' VOID   'd' DUST   'i' ICE   'r' ROCK   'p' PLANET
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/board.h"
#include "game/game_state.h"
#include "game/random_source.h"

inline constexpr uint64_t TEST_SEED = 20261215;

class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init_world_to_tile_mat();
    init_game();
    random_seed(TEST_SEED);
  }
};

inline char tile_char(TileType tile) {
  switch (tile) {
    case VOID: return '.';
    case DUST: return 'd';
    case ICE: return 'i';
    case ROCK: return 'r';
    case PLANET: return 'p';
  }
  return '?';
}

// Lines may be separated by newlines or written as one string of 81
// characters; whitespace is skipped.
inline void set_board(const std::string& art) {
  int64_t i = 0;
  for (const char ch : art) {
    TileType tile = VOID;
    switch (ch) {
      case '.': tile = VOID; break;
      case 'd': tile = DUST; break;
      case 'i': tile = ICE; break;
      case 'r': tile = ROCK; break;
      case 'p': tile = PLANET; break;
      case ' ':
      case '\n': continue;
      default: FAIL() << "unknown board character '" << ch << "'"; return;
    }
    if (i >= TILE_COUNT) {
      FAIL() << "board art has more than 81 cells";
      return;
    }
    game.tiles[static_cast<size_t>(i++)] = tile;
  }
  if (i != TILE_COUNT) FAIL() << "board art has " << i << " cells, not 81";
}

// The board as 9 lines, so a failed comparison shows both boards drawn.
inline std::string board_art() {
  std::string art;
  for (int64_t row = 0; row < BOARD_SIZE; ++row) {
    for (int64_t column = 0; column < BOARD_SIZE; ++column) {
      art += tile_char(game.tiles[static_cast<size_t>(tile_index(row, column))]);
    }
    art += '\n';
  }
  return art;
}

// Normalises art written in a test to the form board_art() returns.
inline std::string drawn(const std::string& art) {
  std::string lines;
  int64_t in_line = 0;
  for (const char ch : art) {
    if (ch == ' ' || ch == '\n') continue;
    lines += ch;
    if (++in_line == BOARD_SIZE) {
      lines += '\n';
      in_line = 0;
    }
  }
  return lines;
}

// The world point at fractional tile coordinates (column u, row v).
inline constexpr Vector2 world_at(float u, float v) {
  return Vector2{16.0f * u - 16.0f * v, 8.0f * u + 8.0f * v};
}

// The centre of a cell's top face.
inline constexpr Vector2 cell_centre(int64_t row, int64_t column) {
  return Vector2{static_cast<float>(16 * (column - row)), static_cast<float>(8 * (column + row) + 8)};
}

inline constexpr const char* FULL_OF_DUST =
    "ddddddddd"
    "ddddddddd"
    "ddddddddd"
    "ddddddddd"
    "ddddddddd"
    "ddddddddd"
    "ddddddddd"
    "ddddddddd"
    "ddddddddd";
