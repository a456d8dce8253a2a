// Play without a mouse, frame by frame through the update: the board
// cursor (where it shows, how it moves, who holds the highlight), Enter and
// a pad's buttons on each screen, the stick's dead zone and a held
// direction's repeat.
#include <gtest/gtest.h>

#include <string>

#include "game/board.h"
#include "game/board_cursor.h"
#include "game/checked_index.h"
#include "game/game_state.h"
#include "game/merge.h"
#include "game/pad_direction.h"
#include "game/random_source.h"
#include "game/screen_flow.h"
#include "tests/rules/board_fixture.h"

namespace {

// Steps of this length stay far below the 0.35 s repeat delay, so a test that runs a few frames
// never gets a repeat by accident.
constexpr float FRAME = 1.0f / 60.0f;
// Two dust cells either side of the middle: Enter or a click there makes ICE.
constexpr const char* ICE_IN_THE_MIDDLE =
    "........."
    "........."
    "........."
    "........."
    "...d.d..."
    "........."
    "........."
    "........."
    ".........";

// Far off the board: the pointer holds nothing there.
constexpr Vector2 OFF_BOARD = {-500, -500};

// One frame's input as a test wants it. The defaults describe a frame in which nothing happens: no
// key, no pad connected, the pointer off the board and still. A test sets just the fields it is
// about.
struct Input {
  // Counts rather than flags, indexed by CursorStep in the order up, down, left, right, since one
  // slow frame may hold several presses of an arrow.
  std::array<int64_t, CURSOR_STEP_COUNT> arrows = {};
  bool enter = false;
  bool space = false;
  bool click = false;
  // Kept apart from the position: a pointer resting over a cell and one that moved there have
  // different effects on the cursor, so changing mouse alone does not count as moving it.
  bool moved = false;
  Vector2 mouse = OFF_BOARD;
  float dt = FRAME;
  Pads pads = {};
};

// Turns an Input into what update() takes. Escape, R and G are fixed as not pressed, so the tests
// here go to the menu and restart through a pad's buttons.
FrameInput frame(const Input& in) {
  return FrameInput{.dt = in.dt,
                    .space_pressed = in.space,
                    .escape_pressed = false,
                    .r_pressed = false,
                    .g_down = false,
                    .left_pressed = in.click,
                    .mouse_world = in.mouse,
                    .arrows = in.arrows,
                    .enter_pressed = in.enter,
                    .mouse_moved = in.moved,
                    .pads = in.pads};
}

Input arrow(CursorStep step, Vector2 mouse = OFF_BOARD) {
  Input in;
  // A single press. With the cursor hidden it is used up by showing it; with the cursor shown it
  // moves it one cell.
  in.arrows[static_cast<size_t>(step)] = 1;
  in.mouse = mouse;
  return in;
}

// Pad 0 (or `which`) with `button` pressed this frame and held.
Input pad_press(int64_t button, int which = 0) {
  Input in;
  PadInput& pad = in.pads[static_cast<size_t>(which)];
  // Needed for the button to count at all: update() ignores what a pad holds while connected is
  // false.
  pad.connected = true;
  pad.pressed[static_cast<size_t>(button)] = true;
  // A real press sets both: pressed for the frame the button goes down in, down for as long as it
  // is held. Merges and screen changes go by pressed; directions and the sun's speed go by down.
  pad.down[static_cast<size_t>(button)] = true;
  return in;
}

// Pad 0's stick, with positive x to the right and positive y down the board, so stick(0, 1) raises
// the row. The frame's length can be given because a held direction repeats by time.
Input stick(float x, float y, float dt = FRAME) {
  Input in;
  in.pads[0].connected = true;
  in.pads[0].stick = {x, y};
  in.dt = dt;
  return in;
}

// The cursor as text, row before column, such as "(5, 4) shown". One comparison then covers cell
// and visibility, and a failure prints both.
std::string where() {
  return "(" + std::to_string(board_cursor.row) + ", " + std::to_string(board_cursor.column) + ")" +
         (board_cursor.shown ? " shown" : " hidden");
}

class BoardCursorTest : public RulesTest {
 protected:
  // Starts a run from the menu by SPACE, so the menu must be showing; loops call init_game() first
  // for that reason. The board and objective are set after the update, replacing whatever the
  // start put there. A failed ASSERT here leaves play() but not the calling test.
  void play(const char* board = FULL_OF_DUST, Objective objective = {3, 3, 3}) {
    update(frame({.space = true}));
    ASSERT_EQ(game.screen, GAME);
    set_board(board);
    game.objective = objective;
  }
  // Writes the shared cursor directly and shown, so the next arrow moves it instead of spending
  // its press on showing it.
  void put_cursor(int64_t row, int64_t column) { board_cursor = BoardCursor{true, row, column}; }
};

TEST_F(BoardCursorTest, TheFirstPressShowsTheCursorWithoutMovingIt) {
  struct Row {
    const char* name;
    Vector2 mouse;
    int64_t row, column;
  };
  const Row rows[] = {
      {"pointer off the board: the centre", OFF_BOARD, 4, 4},
      {"pointer over a cell: that cell", cell_centre(2, 7), 2, 7},
      {"pointer over a corner cell", cell_centre(8, 0), 8, 0},
      // The band beyond the upper-left edge lights column 0 under the
      // pointer, so the cursor starts where the highlight was.
      {"pointer just beyond the upper-left edge", world_at(-0.5f, 3.5f), 3, 0},
  };
  // The direction must make no difference to a first press: with the pointer over (2, 7), STEP_UP
  // has to give (2, 7) and not (1, 7).
  for (const CursorStep step : {STEP_UP, STEP_DOWN, STEP_LEFT, STEP_RIGHT}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + ", step " + std::to_string(step));
      // The cursor outlives a run, so without this each case after the first would begin with it
      // already shown.
      init_game();
      play();
      EXPECT_FALSE(board_cursor.shown);
      update(frame(arrow(step, row.mouse)));
      EXPECT_TRUE(board_cursor.shown);
      EXPECT_EQ(board_cursor.row, row.row);
      EXPECT_EQ(board_cursor.column, row.column);
      // The highlight must agree with the cursor. In the case with the pointer off the board, (4,
      // 4) can come from the cursor alone.
      const TileCoord lit = highlighted_cell(row.mouse);
      EXPECT_EQ(lit.row, row.row);
      EXPECT_EQ(lit.column, row.column);
    }
  }
}

TEST_F(BoardCursorTest, EachArrowMovesTowardsItsSideAndStopsAtTheEdge) {
  struct Row {
    const char* name;
    CursorStep step;
    int64_t from_row, from_column, to_row, to_column;
  };
  // Each direction once from the centre and at its own edge, then two corners. An edge stops the
  // cursor: it neither wraps round nor hides.
  const Row rows[] = {
      {"Up: a row back", STEP_UP, 4, 4, 3, 4},
      {"Down: a row on", STEP_DOWN, 4, 4, 5, 4},
      {"Left: a column back", STEP_LEFT, 4, 4, 4, 3},
      {"Right: a column on", STEP_RIGHT, 4, 4, 4, 5},
      {"Up at row 0 stays", STEP_UP, 0, 6, 0, 6},
      {"Down at row 8 stays", STEP_DOWN, 8, 2, 8, 2},
      {"Left at column 0 stays", STEP_LEFT, 5, 0, 5, 0},
      {"Right at column 8 stays", STEP_RIGHT, 1, 8, 1, 8},
      {"Up at the top-left corner stays", STEP_UP, 0, 0, 0, 0},
      {"Right at the bottom-right corner stays", STEP_RIGHT, 8, 8, 8, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    init_game();
    play();
    put_cursor(row.from_row, row.from_column);
    // The pointer over another cell, still: it does not take the cursor.
    update(frame(arrow(row.step, cell_centre(7, 7))));
    EXPECT_EQ(where(), "(" + std::to_string(row.to_row) + ", " + std::to_string(row.to_column) + ") shown");
  }
}

// A slow frame can hold several presses and repeats of an arrow: each
// counts, the first of all only showing the cursor.
TEST_F(BoardCursorTest, EveryPressInAFrameCounts) {
  play();
  update(frame({.arrows = {0, 3, 0, 2}}));
  // From hidden at (4, 4): the first of three Downs only shows the cursor, the other two take it
  // to row 6, and both Rights count, giving column 6.
  EXPECT_EQ(where(), "(6, 6) shown");
  update(frame({.arrows = {9, 0, 1, 0}}));
  // Now shown, so no press is spent: nine Ups from row 6 stop at row 0, and one Left goes from
  // column 6 to 5.
  EXPECT_EQ(where(), "(0, 5) shown");
}

TEST_F(BoardCursorTest, TheArrowsDoNothingOffThePlayScreen) {
  for (const GameScreen screen : {MENU, LOST}) {
    SCOPED_TRACE(screen);
    init_game();
    game.screen = screen;
    for (const CursorStep step : {STEP_UP, STEP_DOWN, STEP_LEFT, STEP_RIGHT}) {
      const FrameEffects fx = update(frame(arrow(step)));
      EXPECT_EQ(game.screen, screen);
      EXPECT_FALSE(fx.exit_key_changed);
    }
    // Four presses leave no trace: the cursor is not shown, and its starting cell, the centre, is
    // unchanged for when play begins.
    EXPECT_EQ(where(), "(4, 4) hidden");
  }
}

TEST_F(BoardCursorTest, TheMouseMovingTakesTheHighlightBack) {
  play();
  update(frame(arrow(STEP_DOWN)));
  update(frame(arrow(STEP_DOWN)));
  // Two presses give one move: the first shows the cursor at (4, 4), the second takes it to row 5.
  ASSERT_EQ(where(), "(5, 4) shown");
  // Still, the pointer over a cell does not take it.
  update(frame({.mouse = cell_centre(1, 1)}));
  EXPECT_EQ(highlighted_cell(cell_centre(1, 1)).row, 5);
  // Moved, it does, and the cursor keeps its cell for later.
  update(frame({.moved = true, .mouse = cell_centre(1, 1)}));
  EXPECT_EQ(where(), "(5, 4) hidden");
  // With the cursor hidden the highlight follows the position passed in, here one cell to the
  // right of the pointer in the last update.
  const TileCoord lit = highlighted_cell(cell_centre(1, 2));
  EXPECT_EQ(lit.row, 1);
  EXPECT_EQ(lit.column, 2);
  // The next press shows it under the pointer again, or where it was with
  // the pointer off the board.
  update(frame(arrow(STEP_RIGHT, cell_centre(1, 2))));
  // The pointer's cell wins over the remembered (5, 4), and the press is spent on showing, so the
  // column is 2 and not 3.
  EXPECT_EQ(where(), "(1, 2) shown");
  update(frame({.moved = true}));
  update(frame(arrow(STEP_RIGHT)));
  // The centre is merely the cell a new cursor starts with. Once it has been elsewhere, a press
  // with the pointer off the board brings it back there.
  EXPECT_EQ(where(), "(1, 2) shown");
  // Moved and an arrow in one frame: the arrow comes last, so the cursor
  // shows again, where it was.
  update(frame({.arrows = {0, 1, 0, 0}, .moved = true}));
  // The movement hides the cursor before the arrow is handled, so Down is again a first press.
  // Handled the other way round, it would have ended hidden; without the movement, Down would have
  // gone to (2, 2).
  EXPECT_EQ(where(), "(1, 2) shown");
}

TEST_F(BoardCursorTest, ARestartANewLevelAndTheMenuKeepTheCursor) {
  play(
      "i........"
      "........."
      "........r"
      "........."
      "....d...."
      "...d.d..."
      "....d...."
      "........."
      ".........",
      {1, 1, 1});
  // The empty cell between the four dust cells. Merging there, with the ice and the rock elsewhere
  // on the board, meets the objective of one each.
  put_cursor(5, 4);
  const FrameEffects up = update(frame({.enter = true}));
  ASSERT_EQ(up.outcome, LEVEL_UP);
  EXPECT_EQ(where(), "(5, 4) shown");
  Input restart;
  restart.pads[0].connected = true;
  restart.pads[0].pressed[GAMEPAD_BUTTON_RIGHT_FACE_UP] = true;
  update(frame(restart));
  // Confirms that the restart happened, since after the level-up the cursor check below would pass
  // even if the button had been ignored.
  EXPECT_EQ(game.level, 1);
  EXPECT_EQ(where(), "(5, 4) shown");
  update(frame(pad_press(GAMEPAD_BUTTON_RIGHT_FACE_RIGHT)));
  ASSERT_EQ(game.screen, MENU);
  update(frame({.enter = true}));
  ASSERT_EQ(game.screen, GAME);
  EXPECT_EQ(where(), "(5, 4) shown");
}

// Enter (and A) at the cursor against a click on the same cell, from the
// same seed: the same board, score, outcome and sound, level-up included.
TEST_F(BoardCursorTest, EnterAndAMergeAtTheCursorAsAClickThereWould) {
  // The click's result is the reference, so no scores or boards are written out here: the test
  // holds that the ways of merging agree, not what a merge is worth.
  struct Row {
    const char* name;
    const char* board;
    Objective objective;
    int64_t row, column;
  };
  const Row rows[] = {
      {"ice in the middle", ICE_IN_THE_MIDDLE, {3, 3, 3}, 4, 4},
      {"a planet made, level up",
       "i........"
       "........."
       "........r"
       "........."
       "....d...."
       "...d.d..."
       "....d...."
       "........."
       ".........",
       {1, 1, 1}, 5, 4},
      {"a second rock loses",
       ".r......."
       "........."
       "........."
       "....d...."
       "...d.d..."
       "........."
       "........."
       "........."
       ".........",
       {1, 1, 1}, 4, 4},
      {"an empty cell with one neighbour: nothing", ICE_IN_THE_MIDDLE, {3, 3, 3}, 4, 6},
      {"ice in a corner",
       ".d......."
       "d........"
       "........."
       "........."
       "........."
       "........."
       "........."
       "........."
       ".........",
       {3, 3, 3}, 0, 0},
  };
  for (const Row& row : rows) {
    struct Result {
      std::string board;
      int64_t score, level;
      GameScreen screen;
      MergeOutcome outcome;
      int64_t sound;
    };
    const auto run = [&](const Input& in) {
      init_game();
      play(row.board, row.objective);
      put_cursor(row.row, row.column);
      // Seeded after play(), just before the update under test, so each run draws the same numbers
      // however many the set-up used.
      random_seed(4242);
      const FrameEffects fx = update(frame(in));
      // The state is copied out because the next run starts with init_game() and overwrites the
      // globals.
      return Result{board_art(), game.score, game.level, game.screen, fx.outcome, fx.merge_sound_index};
    };
    Input click;
    click.click = true;
    click.mouse = cell_centre(row.row, row.column);
    // The pointer stays off the board in this input, so the merge can find its cell only through
    // the cursor.
    Input enter;
    enter.enter = true;
    const Result clicked = run(click), entered = run(enter), pressed = run(pad_press(GAMEPAD_BUTTON_RIGHT_FACE_DOWN, 2));
    for (const Result* r : {&entered, &pressed}) {
      SCOPED_TRACE(std::string(row.name) + (r == &entered ? ", Enter" : ", A on pad 2"));
      EXPECT_EQ(r->board, clicked.board);
      EXPECT_EQ(r->score, clicked.score);
      EXPECT_EQ(r->level, clicked.level);
      EXPECT_EQ(r->screen, clicked.screen);
      EXPECT_EQ(r->outcome, clicked.outcome);
      EXPECT_EQ(r->sound, clicked.sound);
    }
  }
}

TEST_F(BoardCursorTest, NoMergeWhileTheCursorIsHiddenAndNoneFromSpace) {
  const char* ice = ICE_IN_THE_MIDDLE;
  struct Row {
    const char* name;
    bool shown;
    Input in;
  };
  Input enter;
  enter.enter = true;
  // The cursor is hidden in the case that uses this, so a merge here would mean Enter had taken
  // the pointer's cell.
  enter.mouse = cell_centre(4, 4);  // the pointer over the cell: still no merge
  Input space;
  space.space = true;
  const Row rows[] = {
      {"Enter, cursor hidden", false, enter},
      {"A, cursor hidden", false, pad_press(GAMEPAD_BUTTON_RIGHT_FACE_DOWN)},
      {"SPACE, cursor shown", true, space},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    init_game();
    play(ice);
    // The hidden cursor still keeps (4, 4), where a merge would make ICE. Enter and A must
    // therefore look at shown and not just at the cell.
    board_cursor = BoardCursor{row.shown, 4, 4};
    const FrameEffects fx = update(frame(row.in));
    EXPECT_EQ(fx.outcome, NONE);
    EXPECT_EQ(game.score, 0);
    EXPECT_EQ(board_art(), drawn(ice));
  }
}

TEST_F(BoardCursorTest, AClickAndEnterInOneFrameMergeOnce) {
  play(
      "........."
      "........."
      "........."
      "........."
      "...d.d..."
      "........."
      "........."
      "........."
      "...d.d...");
  // Pointer and cursor are each between their own pair of dust cells, so either could merge alone,
  // and the board tells which one did.
  put_cursor(8, 4);
  Input both;
  both.click = true;
  both.enter = true;
  both.mouse = cell_centre(4, 4);
  const FrameEffects fx = update(frame(both));
  EXPECT_EQ(fx.outcome, MERGED);
  // The score of one merge of two dust cells. The click is the one that counts; the dust left at
  // (8, 3) shows that Enter was dropped.
  EXPECT_EQ(game.score, 3);
  EXPECT_EQ(at(game.tiles, tile_index(4, 4)), ICE);
  EXPECT_EQ(at(game.tiles, tile_index(8, 3)), DUST) << "the cursor's cell merged too";
}

// What each input does on each screen (the pads' rows from the controls
// table); Enter acts as SPACE on the menu and the loss screen.
TEST_F(BoardCursorTest, EnterAndThePadsButtonsByScreen) {
  enum Expect { STARTS, TO_MENU, RESTARTS, NOTHING };
  struct Row {
    const char* name;
    GameScreen screen;
    Input in;
    Expect expect;
  };
  Input enter;
  enter.enter = true;
  const Row rows[] = {
      {"menu, Enter", MENU, enter, STARTS},
      {"menu, A", MENU, pad_press(GAMEPAD_BUTTON_RIGHT_FACE_DOWN), STARTS},
      {"menu, Start on pad 4", MENU, pad_press(GAMEPAD_BUTTON_MIDDLE_RIGHT, 3), STARTS},
      {"menu, B (quitting is the desktop's)", MENU, pad_press(GAMEPAD_BUTTON_RIGHT_FACE_RIGHT), NOTHING},
      {"menu, Y", MENU, pad_press(GAMEPAD_BUTTON_RIGHT_FACE_UP), NOTHING},
      {"menu, X", MENU, pad_press(GAMEPAD_BUTTON_RIGHT_FACE_LEFT), NOTHING},
      {"play, B", GAME, pad_press(GAMEPAD_BUTTON_RIGHT_FACE_RIGHT), TO_MENU},
      {"play, Y", GAME, pad_press(GAMEPAD_BUTTON_RIGHT_FACE_UP), RESTARTS},
      {"play, Start", GAME, pad_press(GAMEPAD_BUTTON_MIDDLE_RIGHT), NOTHING},
      {"play, X", GAME, pad_press(GAMEPAD_BUTTON_RIGHT_FACE_LEFT), NOTHING},
      {"loss screen, Enter", LOST, enter, TO_MENU},
      {"loss screen, A", LOST, pad_press(GAMEPAD_BUTTON_RIGHT_FACE_DOWN), TO_MENU},
      {"loss screen, B", LOST, pad_press(GAMEPAD_BUTTON_RIGHT_FACE_RIGHT), TO_MENU},
      {"loss screen, Start", LOST, pad_press(GAMEPAD_BUTTON_MIDDLE_RIGHT), TO_MENU},
      {"loss screen, Y", LOST, pad_press(GAMEPAD_BUTTON_RIGHT_FACE_UP), NOTHING},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    init_game();
    // The menu cases stay as init_game() left them. For the loss screen a run is started first and
    // the screen is then set by hand, without losing.
    if (row.screen != MENU) play();
    game.screen = row.screen;
    // A new run has score 0 and level 1. Marking the state with 30 and 4 lets the checks below
    // tell a reset from a press that did nothing.
    game.score = 30;
    game.level = 4;
    const FrameEffects fx = update(frame(row.in));
    switch (row.expect) {
      case STARTS:
        EXPECT_EQ(game.screen, GAME);
        EXPECT_EQ(game.level, 1);
        break;
      case TO_MENU:
        EXPECT_EQ(game.screen, MENU);
        EXPECT_EQ(fx.exit_key, KEY_ESCAPE);
        // Going to the menu keeps the score; it is a restart that clears it.
        EXPECT_EQ(game.score, 30);
        break;
      case RESTARTS:
        EXPECT_EQ(game.screen, GAME);
        EXPECT_EQ(game.score, 0);
        EXPECT_EQ(game.level, 1);
        break;
      case NOTHING:
        EXPECT_EQ(game.screen, row.screen);
        EXPECT_FALSE(fx.exit_key_changed);
        EXPECT_EQ(game.score, 30);
        EXPECT_EQ(game.level, 4);
        break;
    }
    // Holds for each case in the table, because none of them presses Back, the button that toggles
    // the effect.
    EXPECT_FALSE(fx.toggle_post_process);
  }
}

TEST_F(BoardCursorTest, BackTogglesTheEffectOnEveryScreen) {
  for (const GameScreen screen : {MENU, GAME, LOST}) {
    SCOPED_TRACE(screen);
    init_game();
    if (screen != MENU) play();
    game.screen = screen;
    const FrameEffects fx = update(frame(pad_press(GAMEPAD_BUTTON_MIDDLE_LEFT, 1)));
    EXPECT_TRUE(fx.toggle_post_process);
    EXPECT_EQ(game.screen, screen);
  }
}

TEST_F(BoardCursorTest, TheRightTriggerOrShoulderHeldSpeedsTheSun) {
  for (const int64_t button : {GAMEPAD_BUTTON_RIGHT_TRIGGER_2, GAMEPAD_BUTTON_RIGHT_TRIGGER_1}) {
    SCOPED_TRACE(button);
    init_game();
    play();
    Input held;
    held.dt = 0.75f;
    held.pads[1].connected = true;
    // Only down is set: the speed depends on the button being held, not on the frame it was
    // pressed in.
    held.pads[1].down[static_cast<size_t>(button)] = true;
    update(frame(held));
    // Held, the sun advances by the whole frame time, 0.15 + 0.75 = 0.9. Otherwise it goes at a
    // thirtieth of that, to 0.175, as checked for the missing pad below. Both sums start at 0.15,
    // so the frame inside play() adds nothing.
    EXPECT_FLOAT_EQ(game.sun_angle, 0.15f + 0.75f);
  }
  // A pad the shell found gone counts for nothing, whatever it held.
  init_game();
  play();
  Input gone;
  gone.dt = 0.75f;
  gone.pads[0].down[GAMEPAD_BUTTON_RIGHT_TRIGGER_2] = true;
  gone.pads[0].pressed[GAMEPAD_BUTTON_RIGHT_FACE_RIGHT] = true;
  update(frame(gone));
  EXPECT_FLOAT_EQ(game.sun_angle, 0.15f + 0.75f / 30.0f);
  EXPECT_EQ(game.screen, GAME);
}

TEST_F(BoardCursorTest, TheStickMovesOnlyPastHalfItsTravel) {
  struct Row {
    float x, y;
    const char* want;  // where the cursor ends from (4, 4), shown
  };
  // Exactly 0.5 is still inside the dead zone and 0.51 is past it. On a diagonal the axis pushed
  // further decides, so (0.6, 0.7) goes down, and a tie such as (-1, -1) goes sideways. A step is
  // never diagonal.
  const Row rows[] = {
      {0.3f, 0, "(4, 4)"},    {-0.3f, 0.3f, "(4, 4)"}, {0.5f, 0, "(4, 4)"},   {0, -0.5f, "(4, 4)"},
      {0.8f, 0, "(4, 5)"},    {-0.8f, 0, "(4, 3)"},    {0, 0.8f, "(5, 4)"},   {0, -0.8f, "(3, 4)"},
      {0.6f, 0.7f, "(5, 4)"}, {-0.9f, 0.6f, "(4, 3)"}, {0.51f, 0, "(4, 5)"},  {-1.0f, -1.0f, "(4, 3)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("stick at (" + std::to_string(row.x) + ", " + std::to_string(row.y) + ")");
    init_game();
    play();
    put_cursor(4, 4);
    update(frame(stick(row.x, row.y)));
    EXPECT_EQ(where(), std::string(row.want) + " shown");
  }
}

TEST_F(BoardCursorTest, TheDpadComesBeforeTheStickAndTheFirstPadBeforeTheSecond) {
  play();
  put_cursor(4, 4);
  // Three directions in one frame: pad 0's stick right, its d-pad up, and pad 1's d-pad down. One
  // step up to (3, 4) shows that the others are dropped, not added.
  Input in = stick(0.9f, 0);
  in.pads[0].down[GAMEPAD_BUTTON_LEFT_FACE_UP] = true;
  in.pads[1].connected = true;
  in.pads[1].down[GAMEPAD_BUTTON_LEFT_FACE_DOWN] = true;
  update(frame(in));
  EXPECT_EQ(where(), "(3, 4) shown");
  // The second pad alone drives the same cursor.
  Input second;
  // Pads 0 and 1 are unconnected in this input. The direction changes from up to down, which
  // counts as newly taken up, so the step comes at once without waiting for the repeat delay.
  second.pads[3].connected = true;
  second.pads[3].stick = {0, 0.9f};
  update(frame(second));
  EXPECT_EQ(where(), "(4, 4) shown");
}

// A direction held frame after frame: one step when taken up, the first
// repeat after 0.35 s, then one each 0.125 s; let go and taken again, a
// fresh step at once.
TEST_F(BoardCursorTest, AHeldDirectionRepeats) {
  struct Row {
    const char* name;
    float dt;
    float held;  // seconds
    int64_t steps;
  };
  // For a second at 60 frames a second, the first frame steps, then repeats fall at 0.35, 0.475,
  // 0.6, 0.725, 0.85 and 0.975 s, making 7. At 10 frames a second only 0.9 s follow the first
  // frame, which leaves five repeats, so 6. A frame gives at most one repeat, however long it is.
  const Row rows[] = {
      {"a tap of one frame", FRAME, FRAME, 1},
      {"held under the delay", FRAME, 0.33f, 1},
      {"held past the first repeat", FRAME, 0.4f, 2},
      {"held a second at 60 frames a second", FRAME, 1.0f, 7},
      {"held a second at 10 frames a second", 0.1f, 1.0f, 6},
      {"a stall of two seconds after the first frame: one repeat", 2.0f, 2.0f, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    init_game();
    play();
    // Starting from row 0 makes the row equal to the number of steps. The board allows 8, so the
    // longest case, 7 steps, just leaves room for the fresh step at the end.
    put_cursor(0, 0);
    // Half is added so that the cast rounds to the nearest count: 0.33 s at 60 frames a second is
    // 19.8 and becomes 20.
    const int frames = static_cast<int>(row.held / row.dt + 0.5f);
    // The stall comes after the first frame of the hold.
    update(frame(stick(0, 1, row.dt < 1 ? row.dt : FRAME)));
    // The first frame has already run, so ordinary cases need one fewer here. The stall case has a
    // count of 1 and adds one back, which gives its single two-second frame.
    for (int i = 1; i < frames + (row.dt < 1 ? 0 : 1); ++i) update(frame(stick(0, 1, row.dt)));
    EXPECT_EQ(board_cursor.row, row.steps);
    // Let go, then held again: a fresh step.
    update(frame(stick(0, 0)));
    const int64_t before = board_cursor.row;
    update(frame(stick(0, 1)));
    // The new hold steps in its first frame, so letting go must clear the wait left from the
    // earlier hold.
    EXPECT_EQ(board_cursor.row, before + 1);
  }
}

TEST_F(BoardCursorTest, ADirectionHeldIntoPlayIsNoFreshPress) {
  game.screen = LOST;
  Input held = stick(0, 1);
  held.pads[0].pressed[GAMEPAD_BUTTON_RIGHT_FACE_DOWN] = true;
  update(frame(held));
  ASSERT_EQ(game.screen, MENU);
  // A press lasts one frame. Left set, A would start the run from the menu by itself, and Start
  // would not be what is tested.
  held.pads[0].pressed[GAMEPAD_BUTTON_RIGHT_FACE_DOWN] = false;
  held.pads[0].pressed[GAMEPAD_BUTTON_MIDDLE_RIGHT] = true;
  update(frame(held));
  ASSERT_EQ(game.screen, GAME);
  held.pads[0].pressed[GAMEPAD_BUTTON_MIDDLE_RIGHT] = false;
  update(frame(held));
  // The direction has to be followed on the other screens too; otherwise the first frame of play
  // would take it for newly pressed and show the cursor. Three frames are about 0.05 s, so no
  // repeat is due either.
  EXPECT_EQ(where(), "(4, 4) hidden");
}

}  // namespace
