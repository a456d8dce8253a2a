"""The world pass computed from first principles and held against the window,
pixel for pixel.

The expected picture is made here, without the game's drawing code, from
the sprite sheet and the menu picture the game embeds and the rules of the
world pass: a cell's sprite at (16 c - 16 r - 16, 8 c + 8 r), the hovered
cell 2 units higher and multiplied by LIGHTGRAY (200, 200, 200), the sun's
frame at (cos a * 320 - 212, sin a * 180 - 112) at its unrounded place, the
sun first and then rows 0 to 8, columns 0 to 8, each sprite alpha-blended
(source alpha, one minus source alpha, on colour and alpha alike) over the
target cleared to opaque black, at zoom 4 with nearest sampling. The target
is then blended the same way onto the black window through the pass-through
shader. Every step works on 8-bit values, rounded to nearest, as the
render target stores them. Through the grid effect instead, each window
pixel is bounded from the target's texels around it (see grid_bounds), on
the menu and on the board with the sun.

The sun's angle cannot be read from outside. It is found by walking the
whole orbit for the places, on the window's pixel grid, where the formula
can put the sun, and keeping the one (with one of the three frames) under
which the whole expected picture equals the capture; the orbit ties the
two coordinates together, so a sun placed off its orbit matches nowhere.
"""
import math
import os
import subprocess
import time

import numpy

from harness import (GAME_TEXTS, HEIGHT, LOST_TEXTS, MENU_TEXTS, NOWHERE, SCORE_BOX, WIDTH, Session, TestFailure,
                     cell_centre, check, column_ratio, is_game, is_lost, is_menu)
import seeded_play

SHEET_RECTS = {"d": (64, 0, 32, 32), "i": (96, 0, 32, 32), "r": (128, 0, 32, 32), "p": (160, 0, 32, 32)}
SUN_FRAMES = [(0, 32, 64, 64), (64, 32, 64, 64), (128, 32, 64, 64)]
WHITE = 255
LIGHTGRAY = 200
HOVER_LIFT = 2
ZOOM = 4
# The play camera: world (0, 80) at the window's centre.
PLAY_OFFSET, PLAY_TARGET = (640, 360), (0, 80)


def load_rgba(path):
    """An image file as an (height, width, 4) array of 0..255 integers."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, check=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout
    return numpy.frombuffer(raw, dtype=numpy.uint8).reshape(height, width, 4).astype(numpy.int64)


def mul(a, b):
    """a * b / 255 rounded to nearest, as 8-bit blending does."""
    return (2 * a * b + 255) // 510


def blend(dst, src):
    """Ordinary alpha blending of src (RGBA, 0..255) onto dst, in place:
    every channel, alpha too, becomes src * src_alpha + dst * (1 - src_alpha)."""
    alpha = src[..., 3:4]
    dst[...] = numpy.minimum(255, mul(src, alpha) + mul(dst, 255 - alpha))


# The grid effect. A window pixel shows the centre sample (its colour black
# on the columns x = 0 mod 4 and rows y = 3 mod 4) plus twelve samples along
# the four diagonals at 0.5, 1 and 1.5 pixels, all over 4 * 3.1415; the
# target is blended onto the black window, so the window shows that colour
# times that alpha, each clamped to 1. A sample half a pixel from a pixel's
# centre lands on the boundary between two texels, where the rasterizer's
# rounding may take either: such a sample is bounded by the least and the
# most of what it can take. No sample reaches a texel further than two
# along a diagonal: whole-pixel steps would reach a third.
GLOW_STEPS = (0.5, 1.0, 1.5)
WHOLE_PIXEL_STEPS = (1.0, 2.0, 3.0)
GLOW_DIVISOR = 4 * 3.1415
GLOW_REACH = 2
GLOW_PAD = 3  # room for whole-pixel steps, to tell them apart


def nearest_texels(t):
    """The texel offsets nearest sampling can take t pixels from a pixel's
    centre: one, or the two on either side of a boundary."""
    position = 0.5 + t
    if position == math.floor(position):
        return [int(position) - 1, int(position)]
    return [math.floor(position)]


def grid_bounds(padded, origin, steps=GLOW_STEPS):
    """(low, high): the least and the most the window's RGB can be where the
    grid effect draws `padded`, the target's RGBA with GLOW_PAD more texels
    on every side than the answer, whose top-left is at window `origin`.
    One step of 8 bits either way for the two roundings to 8 bits (the
    shader's output and the blending)."""
    p = GLOW_PAD
    h, w = padded.shape[0] - 2 * p, padded.shape[1] - 2 * p

    def texels(dx, dy):
        return padded[p + dy:p + dy + h, p + dx:p + dx + w]

    centre = texels(0, 0).copy()
    on_grid = ((numpy.arange(origin[0], origin[0] + w)[None, :] % 4 == 0)
               | (numpy.arange(origin[1], origin[1] + h)[:, None] % 4 == 3))
    centre[on_grid, :3] = 0
    low, high = centre, centre.copy()
    for d in steps:
        for sx in (-1, 1):
            for sy in (-1, 1):
                taken = [texels(ox, oy) for ox in nearest_texels(d * sx) for oy in nearest_texels(d * sy)]
                low += numpy.minimum.reduce(taken)
                high += numpy.maximum.reduce(taken)

    def shown(total):
        colour = numpy.minimum(255.0, total[..., :3] / GLOW_DIVISOR)
        return colour * numpy.minimum(1.0, total[..., 3:4] / (255 * GLOW_DIVISOR))

    return numpy.floor(shown(low)).astype(numpy.int64) - 1, numpy.ceil(shown(high)).astype(numpy.int64) + 1


def outside(captured, low, high):
    return ((captured < low) | (captured > high)).any(axis=2)


def whole_steps_told_apart(target, low, high, mask):
    """How many pixels outside `mask` the glow with whole-pixel steps puts
    outside the bounds (low, high) of the true glow of `target`, the whole
    window's RGBA: a picture whose glow is flat everywhere would give none."""
    padded = numpy.pad(target, ((GLOW_PAD,) * 2, (GLOW_PAD,) * 2, (0, 0)), mode="wrap")
    wrong_low, wrong_high = grid_bounds(padded, (0, 0), WHOLE_PIXEL_STEPS)
    return int((((wrong_high < low) | (wrong_low > high)).any(axis=2) & ~mask).sum())


class World:
    """The sprites of the world pass, and where they go in the window."""

    def __init__(self, source):
        self.sheet = load_rgba(os.path.join(source, "assets", "sprites.png"))
        self.menu = load_rgba(os.path.join(source, "assets", "menu.png"))
        # Each sun frame's inked texels, to bound where a frame can show.
        self.sun_ink = []
        for x, y, w, h in SUN_FRAMES:
            ys, xs = numpy.nonzero(self.sheet[y:y + h, x:x + w, 3])
            self.sun_ink.append((xs.min(), ys.min(), xs.max() + 1, ys.max() + 1))
        self.boards = {}

    # -- what is drawn ---------------------------------------------------------
    def board_draws(self, board, hover=None):
        """(sheet rectangle, window x, window y, tint) of each cell, in the
        order they are drawn. `board` is 9 strings of . d i r p."""
        draws = []
        for row in range(9):
            for column in range(9):
                tile = board[row][column]
                if tile == ".":
                    continue
                wx, wy = 16 * column - 16 * row - 16, 8 * column + 8 * row
                tint = WHITE
                if (row, column) == hover:
                    wy -= HOVER_LIFT
                    tint = LIGHTGRAY
                x, y = window_point(wx, wy)
                draws.append((SHEET_RECTS[tile], x, y, tint))
        return draws

    def sun_draw(self, frame, x, y):
        return (SUN_FRAMES[frame], x, y, WHITE)

    # -- drawing ---------------------------------------------------------------
    def render(self, draws, region=(0, 0, WIDTH, HEIGHT)):
        """The window's pixels in region (x0, y0, x1, y1) after drawing
        `draws` into the cleared target and blending it onto the window."""
        window = numpy.zeros((region[3] - region[1], region[2] - region[0], 4), dtype=numpy.int64)
        window[..., 3] = 255
        blend(window, self.render_target(draws, region))
        return window[..., :3]

    def render_target(self, draws, region=(0, 0, WIDTH, HEIGHT)):
        """The render target's RGBA in region (x0, y0, x1, y1) after drawing
        `draws` into it, cleared to opaque black."""
        x0, y0, x1, y1 = region
        target = numpy.zeros((y1 - y0, x1 - x0, 4), dtype=numpy.int64)
        target[..., 3] = 255
        for (sx, sy, w, h), left, top, tint in draws:
            # Window pixels whose centres the sprite's 4x scaled quad covers.
            cx0, cy0 = max(x0, left), max(y0, top)
            cx1, cy1 = min(x1, left + ZOOM * w), min(y1, top + ZOOM * h)
            if cx0 >= cx1 or cy0 >= cy1:
                continue
            texel_x = sx + (numpy.arange(cx0, cx1) - left) // ZOOM
            texel_y = sy + (numpy.arange(cy0, cy1) - top) // ZOOM
            src = self.sheet[texel_y[:, None], texel_x[None, :]].copy()
            src[..., :3] = mul(src[..., :3], tint)
            blend(target[cy0 - y0:cy1 - y0, cx0 - x0:cx1 - x0], src)
        return target

    def bounds(self, draws, region=(0, 0, WIDTH, HEIGHT), glow=False):
        """What the window may show in `region` for `draws`: (low, high)
        arrays, equal through the pass-through shader, the grid effect's
        bounds with `glow`."""
        if not glow:
            window = self.render(draws, region)
            return window, window
        x0, y0, x1, y1 = region
        if x0 < GLOW_PAD or y0 < GLOW_PAD or x1 + GLOW_PAD > WIDTH or y1 + GLOW_PAD > HEIGHT:
            # Samples past the window's edge wrap around: the whole target.
            padded = numpy.pad(self.render_target(draws), ((GLOW_PAD,) * 2, (GLOW_PAD,) * 2, (0, 0)), mode="wrap")
            low, high = grid_bounds(padded, (0, 0))
            return low[y0:y1, x0:x1], high[y0:y1, x0:x1]
        target = self.render_target(draws, (x0 - GLOW_PAD, y0 - GLOW_PAD, x1 + GLOW_PAD, y1 + GLOW_PAD))
        return grid_bounds(target, (x0, y0))

    def menu_picture(self):
        """The menu picture at zoom 4, drawn opaque."""
        return self.menu_target()[..., :3]

    def menu_target(self):
        """The render target on the menu: the picture at zoom 4, copied."""
        return numpy.repeat(numpy.repeat(self.menu, ZOOM, axis=0), ZOOM, axis=1)

    # -- the sun -----------------------------------------------------------------
    def sun_places(self):
        """Every window pixel the orbit can put the sun's top-left on: arrays
        x, y, angle (one angle that puts it there), tie_x, tie_y. The sprite
        covers the pixels whose centres lie in [X, X + 256), so its first
        column is the first pixel centre at or after X: ceil(X - 0.5).

        A place holds for a stretch of the orbit that ends, on each side,
        where X or Y crosses a pixel centre. Near such an end the edge lies
        within a rounding of the rasterizer's (it snaps corners to 1/256 of
        a pixel) of a pixel centre, a true tie, and the sprite's outermost
        column (tie_x) or row (tie_y) may be drawn either way. Where one step
        of the walk crosses both at once, the two places between are added
        too, tied both ways."""
        angles = numpy.arange(0.0, 2 * math.pi, 2e-5, dtype=numpy.float32)
        wx = numpy.cos(angles) * numpy.float32(320) - numpy.float32(180 + 32)
        wy = numpy.sin(angles) * numpy.float32(180) - numpy.float32(80 + 32)
        xs = numpy.ceil((wx - PLAY_TARGET[0]) * ZOOM + PLAY_OFFSET[0] - 0.5).astype(numpy.int64)
        ys = numpy.ceil((wy - PLAY_TARGET[1]) * ZOOM + PLAY_OFFSET[1] - 0.5).astype(numpy.int64)
        # The walk's steps where the place changes, and which way.
        step = numpy.flatnonzero((xs[1:] != xs[:-1]) | (ys[1:] != ys[:-1]))
        dx, dy = xs[step + 1] != xs[step], ys[step + 1] != ys[step]
        found = {}

        def note(x, y, angle, tie_x, tie_y):
            key = (int(x), int(y))
            old = found.get(key, (float(angle), False, False))
            found[key] = (old[0], old[1] or bool(tie_x), old[2] or bool(tie_y))

        note(xs[0], ys[0], angles[0], False, False)
        for i, before, moved_x, moved_y in zip(step + 1, step, dx, dy):
            # The place left and the place entered both end at this crossing.
            note(xs[before], ys[before], angles[before], moved_x, moved_y)
            note(xs[i], ys[i], angles[i], moved_x, moved_y)
            if moved_x and moved_y:
                note(xs[i], ys[before], angles[i], True, True)
                note(xs[before], ys[i], angles[i], True, True)
        places = sorted(found.items(), key=lambda item: item[1][0])
        return (numpy.array([p[0][0] for p in places]), numpy.array([p[0][1] for p in places]),
                numpy.array([p[1][0] for p in places], dtype=numpy.float32),
                numpy.array([p[1][1] for p in places]), numpy.array([p[1][2] for p in places]))

    def board_bounds(self, board, hover, glow=False):
        key = (tuple(board), hover, glow)
        if key not in self.boards:
            self.boards[key] = self.bounds(self.board_draws(board, hover), glow=glow)
        return self.boards[key]

    def find_sun(self, captured, board, hover, mask, places, glow=False):
        """The sun's frame and place that make the expected picture (with
        `glow`, the grid effect's bounds) hold the capture outside `mask`:
        (frame, x, y, angle), or None. Returns also the bounds without the
        sun, for the caller's difference image."""
        plain = self.board_bounds(board, hover, glow)
        differs = outside(captured, *plain) & ~mask
        if not differs.any():
            return None, plain
        ys, xs = numpy.nonzero(differs)
        dx0, dy0, dx1, dy1 = xs.min(), ys.min(), xs.max() + 1, ys.max() + 1
        draws = self.board_draws(board, hover)
        px, py, pa, tie_x, tie_y = places
        reach = GLOW_REACH if glow else 0
        for frame, (ix0, iy0, ix1, iy1) in enumerate(self.sun_ink):
            # The sun's ink, and its glow, must hold every pixel that
            # differs, give or take a tied outermost column or row.
            fits = ((px + ZOOM * ix0 - tie_x - reach <= dx0) & (px + ZOOM * ix1 + tie_x + reach >= dx1) &
                    (py + ZOOM * iy0 - tie_y - reach <= dy0) & (py + ZOOM * iy1 + tie_y + reach >= dy1))
            for i in numpy.flatnonzero(fits).tolist():
                place = (frame, int(px[i]), int(py[i]), float(pa[i]))
                if self.sun_matches(captured, draws, mask, place, bool(tie_x[i]), bool(tie_y[i]), glow):
                    return place, plain
        return None, plain

    def sun_matches(self, captured, draws, mask, place, tie_x, tie_y, glow=False):
        """Whether the sun at `place` explains the capture: every pixel equal
        to the expected picture (within the glow's bounds), except that on a
        tied axis the sprite's two outermost columns (or rows) on each side,
        and the glow beside them, may show the sun one pixel further either
        way there. Its texel boundaries inside, every fourth column and row,
        stay exact: a sun one pixel off moves them all."""
        frame, x, y, _ = place
        reach = GLOW_REACH if glow else 0
        region = (max(0, x - 1 - reach), max(0, y - 1 - reach), min(WIDTH, x + 257 + reach),
                  min(HEIGHT, y + 257 + reach))
        rx0, ry0, rx1, ry1 = region
        want = captured[ry0:ry1, rx0:rx1]
        free = mask[ry0:ry1, rx0:rx1]
        wrong = outside(want, *self.bounds([self.sun_draw(frame, x, y)] + draws, region, glow)) & ~free
        if not wrong.any():
            return True
        tied = numpy.zeros(wrong.shape, dtype=bool)
        shifts = [(0, 0)]
        if tie_x:
            for edge in (x - 1, x + 255):
                tied[:, max(0, edge - reach - rx0):max(0, edge + 2 + reach - rx0)] = True
            shifts += [(-1, 0), (1, 0)]
        if tie_y:
            for edge in (y - 1, y + 255):
                tied[max(0, edge - reach - ry0):max(0, edge + 2 + reach - ry0), :] = True
            shifts += [(sx, sy) for sx in {0, *[s[0] for s in shifts]} for sy in (-1, 1)]
        if (wrong & ~tied).any():
            return False
        for sx, sy in shifts[1:]:
            moved = self.bounds([self.sun_draw(frame, x + sx, y + sy)] + draws, region, glow)
            wrong &= outside(want, *moved)
            if not wrong.any():
                return True
        return False


def window_point(wx, wy):
    """A world point through the play camera."""
    return (wx - PLAY_TARGET[0]) * ZOOM + PLAY_OFFSET[0], (wy - PLAY_TARGET[1]) * ZOOM + PLAY_OFFSET[1]


def text_mask(boxes):
    """True over the overlay's texts, which are drawn over the world."""
    mask = numpy.zeros((HEIGHT, WIDTH), dtype=bool)
    for x0, y0, x1, y1 in boxes:
        mask[max(0, y0):min(HEIGHT, y1), max(0, x0):min(WIDTH, x1)] = True
    return mask


def save_rgb(array, path):
    """Saves an (h, w, 3) array as PNG."""
    data = numpy.clip(array, 0, 255).astype(numpy.uint8)
    header = b"P6\n%d %d\n255\n" % (data.shape[1], data.shape[0])
    subprocess.run(["convert", "ppm:-", path], input=header + data.tobytes(), check=True)


def compare(captured, expected, mask, out_dir, name, why="", high=None):
    """Fails, saving the capture, the expected picture and a difference image
    (differing pixels red over a dimmed capture, the masked texts blue) in
    out_dir, if any pixel outside `mask` differs. With `high`, `expected`
    is the least each pixel may be and `high` the most."""
    high = expected if high is None else high
    differs = outside(captured, expected, high) & ~mask
    count = int(differs.sum())
    if count == 0:
        return
    ys, xs = numpy.nonzero(differs)
    diff = captured // 3
    diff[mask] = (0, 0, 90)
    diff[differs] = (255, 0, 0)
    for suffix, picture in [("captured", captured), ("expected", expected), ("difference", diff)]:
        save_rgb(picture, os.path.join(out_dir, "%s-%s.png" % (name, suffix)))
    first = (int(xs[0]), int(ys[0]))
    wanted = tuple(expected[first[1], first[0]])
    if high is not expected:
        wanted = "between %s and %s" % (wanted, tuple(high[first[1], first[0]]))
    check(False, "%s: %s%d pixels differ from the reference picture in the box %s, the first at %s: captured %s, "
          "expected %s (images in %s/%s-*.png)"
          % (name, why, count, (int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1), first,
             tuple(captured[first[1], first[0]]), wanted, out_dir, name))


# -- the test ---------------------------------------------------------------------
# Merges on the seeded first board that leave a planet, a rock and an ice.
# The board is full of dust, so the sun shows only beside it and through
# the holes merges leave: the planet's four emptied neighbours, on the
# sun's way across the board. The hovered cell is the dust just above the
# planet, next to two of those holes: lifted, it overlaps the three cells
# behind it, (1, 2), (1, 3) and (2, 2), so the order of rows and of columns
# shows in the picture (cells that rest in place do not overlap).
BODY_CLICKS = [(3, 4), (0, 4), (0, 0)]
HOVERED = (2, 3)


def sun_covers(place, cell, ahead=(0, 0)):
    """Whether the sun's 64 x 64 sprite at window (x, y) lies over the face
    centre of a cell, with room for it to move `ahead` pixels further on its
    way (left and down, behind the board)."""
    x, y = place
    cx, cy = cell_centre(*cell)
    return x <= cx < x + 256 - ahead[0] and y + ahead[1] <= cy < y + 256


def click_and_wait(s, cell, state):
    s.move(*cell_centre(*cell))
    s.settle()
    before = s.shot()
    s.click()
    if state.outcome == "overshoot":
        s.wait_for(is_lost, "the loss screen after clicking %s" % (cell,))
    else:
        s.wait_for(lambda p: p.region_diff(before, *SCORE_BOX) > 0, "the score after merging on %s" % (cell,))


def losing_clicks(helper, seed, clicks):
    """Clicks after `clicks` that lead to a loss: the biggest merge that does
    not lose, until one that overshoots is possible."""
    extra = []
    for _ in range(30):
        state = seeded_play.play(helper, seed, clicks + extra)[-1]
        options = [(seeded_play.outcome_of(state, *cell), cell) for cell in seeded_play.cells()]
        losing = [cell for (outcome, _, _), cell in options if outcome == "overshoot"]
        if losing:
            return extra + [losing[0]]
        merges = [("irp".index(body), cell) for (outcome, _, body), cell in options if outcome == "merged"]
        check(merges, "no merge left on the seeded board")
        extra.append(max(merges)[1])
    raise TestFailure("no loss within 30 merges of the seeded run")


def check_reference_picture(args):
    """The menu, a board with each body, a hovered cell and the sun behind it
    at two frames of its animation, and the loss screen, each equal pixel for
    pixel to the picture computed from the sprites and the formulas, with
    the pass-through shader, outside the overlay's texts."""
    world = World(args.source)
    places = world.sun_places()
    states = seeded_play.play(args.expected, args.seed, BODY_CLICKS)
    board = states[-1].board
    check([s.outcome for s in states[1:]] == ["merged"] * len(BODY_CLICKS), "the seeded merges went otherwise: %s"
          % [s.outcome for s in states[1:]])
    check(all(any(b in row for row in board) for b in "irp") and board[HOVERED[0]][HOVERED[1]] == "d"
          and all(board[r][c] == "d" for r, c in [(1, 2), (1, 3), (2, 2)]),
          "the seeded merges do not leave each body:\n" + "\n".join(board))
    more = losing_clicks(args.expected, args.seed, BODY_CLICKS)
    ends = seeded_play.play(args.expected, args.seed, BODY_CLICKS + more)[len(BODY_CLICKS) + 1:]

    with Session("reference-picture") as s:
        out = s.base
        s.start_display()
        s.start_game(args.game)
        # The menu through the grid effect, as the game starts: its stars and
        # letters are light pixels beside dark ones, where the glow is not
        # flat.
        glowing = s.wait_for(is_menu, "the menu").array()
        menu_mask = text_mask(b for _, _, b in MENU_TEXTS)
        target = world.menu_target()
        low, high = grid_bounds(numpy.pad(target, ((GLOW_PAD,) * 2, (GLOW_PAD,) * 2, (0, 0)), mode="wrap"), (0, 0))
        told = whole_steps_told_apart(target, low, high, menu_mask)
        check(told > 1000, "the menu tells whole-pixel glow steps apart at only %d pixels" % told)
        compare(glowing, low, menu_mask, out, "menu-glow", high=high)
        print("menu through the grid effect: every pixel within the computed glow's bounds (%d of them outside "
              "the bounds of a glow with whole-pixel steps)" % told)
        pic = s.press_until("F4", lambda p: column_ratio(p, 0, 0, 1280, 250) > 0.99, "the pass-through shader")
        compare(pic.array(), world.menu_picture(), text_mask(b for _, _, b in MENU_TEXTS), out, "menu")
        print("menu: equal to the menu picture at zoom 4")

        s.move(*NOWHERE)
        s.press_until("space", is_game, "a run to start")
        for cell, state in zip(BODY_CLICKS, states[1:]):
            click_and_wait(s, cell, state)
        game_mask = text_mask(b for _, _, b in GAME_TEXTS)

        def judge(name, hover, glow=False):
            """The sun found in a capture, or a failure with the board's
            difference image; None while the sun is not in sight."""
            captured = s.shot().array()
            found, (low, high) = world.find_sun(captured, board, hover, game_mask, places, glow)
            if found is None:
                # Either no sun in sight (then the board alone must match) or
                # nothing on the orbit explains the capture.
                compare(captured, low, game_mask, out, name,
                        "no place of the sun on its orbit, in any frame, makes the picture; without the sun ",
                        high=high)
            return found

        # The sun at its own pace, from its start above the board's top right
        # to behind the hovered cell with room for the two seconds it may
        # take to change frame (some 70 pixels left and 30 down): angles
        # 0.78 to 0.93, some twenty seconds in. Every capture on the way must
        # match too. G would be quicker, but on a busy machine one long frame
        # with G down can carry the sun past the cell: G has its row in
        # the key table.
        s.move(*cell_centre(*HOVERED))
        world.board_bounds(board, HOVERED)
        deadline = time.time() + 90
        while True:
            first = judge("board-sun-on-its-way", HOVERED)
            if first and sun_covers(first[1:3], HOVERED, ahead=(100, 50)):
                break
            check(first is None or first[3] < 0.93, "the sun went past the hovered cell: %s" % (first,))
            check(time.time() < deadline, "the sun did not come behind the hovered cell: %s" % (first,))
        print("board with ice, rock and planet, hovered dust %s, sun frame %d at window (%d, %d) "
              "(angle about %.4f): equal" % ((HOVERED,) + first))
        # The next frame of its animation, at most two seconds later.
        deadline = time.time() + 10
        while True:
            found = judge("board-next-frame", HOVERED)
            check(found is not None, "the sun left the picture")
            if found[0] != first[0]:
                break
            check(time.time() < deadline, "the sun kept frame %d for 10 s" % first[0])
        check(sun_covers(found[1:3], HOVERED), "the sun is no longer behind the hovered cell: %s" % (found,))
        print("the same, sun frame %d at window (%d, %d) (angle about %.4f): equal" % found)

        # The grid effect once more, over the board: the sun's rim beside
        # the black sky and beside the cells' edges, and the cells' edges
        # beside the black holes, each pixel within the computed glow's
        # bounds, the sun found on its orbit as before.
        s.press_until("F4", lambda p: column_ratio(p, 144, 40, 1136, 600) < 0.97, "the grid effect")
        found = judge("board-sun-glow", HOVERED, glow=True)
        check(found is not None, "the sun left the picture")
        frame, x, y, _ = found
        target = world.render_target([world.sun_draw(frame, x, y)] + world.board_draws(board, HOVERED))
        low, high = world.bounds([world.sun_draw(frame, x, y)] + world.board_draws(board, HOVERED), glow=True)
        sun_box = numpy.zeros_like(game_mask)
        sun_box[max(0, y - GLOW_PAD):y + 256 + GLOW_PAD, max(0, x - GLOW_PAD):x + 256 + GLOW_PAD] = True
        told = whole_steps_told_apart(target, low, high, game_mask | ~sun_box)
        check(told > 200, "the sun tells whole-pixel glow steps apart at only %d pixels" % told)
        print("the same through the grid effect, sun frame %d at window (%d, %d): every pixel within the computed "
              "glow's bounds (%d of the sun's outside those of a glow with whole-pixel steps)" % (frame, x, y, told))

        for cell, state in zip(more, ends):
            click_and_wait(s, cell, state)
        lost = s.wait_for(is_lost, "the loss screen").array()
        compare(lost, numpy.zeros_like(lost), text_mask(b for _, _, b in LOST_TEXTS), out, "lost")
        print("loss screen: black outside its texts")
