"""What a run of the fixed-seed game does, click by click, before the test
plays it: the expected_picture helper resolves the clicks with the rules
library from the same seed, so a test knows each board, each outcome and
which merge sound the random source picks, and can choose its clicks to
reach the state it wants."""
import subprocess

from harness import check

NEIGHBOURS = [(0, 1), (0, -1), (1, 0), (-1, 0)]
BODY = {2: "i", 3: "r", 4: "p"}


class State:
    """The run after the start or after one click."""

    def __init__(self, head, rows):
        fields = head.split()
        self.outcome = fields[0]
        self.sound, self.level, self.score = int(fields[1]), int(fields[2]), int(fields[3])
        self.targets = tuple(map(int, fields[4:7]))
        self.board = rows

    def counts(self):
        return tuple(sum(row.count(ch) for row in self.board) for ch in "irp")


def play(helper, seed, clicks):
    """States after the start and after each click of `clicks` (row, column)."""
    lines = "".join("%d %d\n" % cell for cell in clicks)
    out = subprocess.run([helper, "play", str(seed)], input=lines.encode(), capture_output=True, check=True,
                         timeout=30).stdout.decode().splitlines()
    check(len(out) == 10 * (len(clicks) + 1), "the helper resolved %d lines for %d clicks" % (len(out), len(clicks)))
    return [State(out[i], out[i + 1:i + 10]) for i in range(0, len(out), 10)]


def filled_neighbours(board, row, column):
    return sum(1 for dr, dc in NEIGHBOURS
               if 0 <= row + dr < 9 and 0 <= column + dc < 9 and board[row + dr][column + dc] != ".")


def outcome_of(state, row, column):
    """What clicking (row, column) would do, short of rolling the next level:
    (outcome, board after, body made or None)."""
    n = filled_neighbours(state.board, row, column)
    if n < 2:
        return "none", state.board, None
    board = [list(line) for line in state.board]
    board[row][column] = BODY[n]
    for dr, dc in NEIGHBOURS:
        if 0 <= row + dr < 9 and 0 <= column + dc < 9:
            board[row + dr][column + dc] = "."
    board = ["".join(line) for line in board]
    counts = tuple(sum(line.count(ch) for line in board) for ch in "irp")
    if any(c > t for c, t in zip(counts, state.targets)):
        return "overshoot", board, BODY[n]
    if counts == state.targets:
        return "level_up", board, BODY[n]
    return "merged", board, BODY[n]


def cells():
    return [(r, c) for r in range(9) for c in range(9)]
