"""What the game draws, and where, in its 1280 x 720 window: the board's
cells and the hover lift, the overlay's texts by screen, the recording
marker, the sun, and the grid effect's columns, as a test reads them in
a capture."""

TITLE = "Orvanel - Quarmel21 - Dravimo"
WIDTH, HEIGHT = 1280, 720

# Text colours as the overlay draws them, after the post-process pass.
GOLD = (255, 203, 0)
ORANGE = (255, 161, 0)
MAROON = (190, 33, 55)
RED = (230, 41, 55)

NOWHERE = (5, 5)  # a window corner with no cell under it


def on_face(xs, ys, cell, lift=0):
    """Which of the window points (xs, ys), numpy arrays, lie on a board
    cell's top face: a diamond 128 x 64 window pixels, drawn `lift` pixels
    higher."""
    import numpy
    x, y = cell_centre(*cell)
    return numpy.abs(xs - x) / 64 + numpy.abs(ys - (y - lift)) / 32 <= 1


def lift_fits(away, over, lift=8, tint=200 / 255, tolerance=8):
    """Two masks of the pixels where `over` differs from `away`: those that
    look like `away` tinted and moved up by `lift`, as the hovered cell is
    drawn, and not like it tinted in place; and those that look tinted in
    place and not moved. Pixels that fit both or neither tell nothing."""
    import numpy
    a, b = away.array(), over.array()
    moved = numpy.zeros_like(a)
    moved[:-lift] = a[lift:]
    fits_moved = (numpy.abs(b - moved * tint) <= tolerance).all(axis=2)
    fits_still = (numpy.abs(b - a * tint) <= tolerance).all(axis=2)
    changed = (b != a).any(axis=2)
    return changed & fits_moved & ~fits_still, changed & fits_still & ~fits_moved


def lifted_cell(away, over, lift=8):
    """The board cell that `over` shows lifted by `lift` and tinted, as the
    hovered cell is drawn, against `away`: the (row, column) whose lifted
    face holds the most pixels that look moved up and tinted rather than
    tinted in place, None if no cell holds enough of them; and the three
    cells with the most such pixels, with their counts."""
    import numpy
    ys, xs = numpy.nonzero(lift_fits(away, over, lift)[0])
    counts = {(row, column): int(on_face(xs, ys, (row, column), lift).sum())
              for row in range(9) for column in range(9)}
    best = max(counts, key=counts.get)
    # A lifted dust cell shows some 2,000 such pixels; the sun moving
    # behind the translucent cells between two captures, a few hundred.
    return (best if counts[best] > 1000 else None), sorted(counts.items(), key=lambda item: -item[1])[:3]


def cell_centre(row, column):
    """Window position of a board cell's face centre on the play camera."""
    wx = 16 * (column - row)
    wy = 8 * (column + row) + 8
    return 640 + 4 * wx, 360 + 4 * (wy - 80)


# The overlay's texts as the design places them: (text, x, y, size, colour),
# the position being the text's top-left in window pixels and "%i" standing
# for a number.
MENU_LAYOUT = [
    ("Made by Dravimo in 24 hours for Quarmel21", 64, 260, 24, MAROON),
    ("Press [SPACE] / click [left mouse button] to start", 64, 324, 24, ORANGE),
    ("Press [ESCAPE] to quit", 64, 356, 24, ORANGE),
    ("Press [R] to restart", 64, 388, 24, GOLD),
    ("Press [F4] to toggle post-processing effects", 64, 420, 24, GOLD),
]
GAME_LAYOUT = [
    ("Objective:", 64, 504, 24, GOLD),
    ("> Ice: %i / %i", 64, 546, 24, GOLD),
    ("> Rocks: %i / %i", 64, 588, 24, GOLD),
    ("> Planets: %i / %i", 64, 630, 24, GOLD),
    ("Level: %i", 1080, 504, 24, GOLD),
    ("Score: %i", 1080, 546, 24, GOLD),
]
LOST_LAYOUT = [
    ("This system is out of balance !", 64, 256, 72, RED),
    ("Final level: %i", 640, 504, 24, GOLD),
    ("Final score: %i", 640, 546, 24, GOLD),
    ("Press [ESCAPE] to return to main menu", 640, 588, 24, GOLD),
]


def rough_box(row):
    """A box sure to hold a text of the layout, whatever its numbers: the
    default font's letters are narrower than 0.6 of its size."""
    text, x, y, size, _ = row
    return x, y, min(WIDTH, x + int(len(text.replace("%i", "0000")) * size * 0.6) + 16), y + size + 2


def boxes(layout):
    """(text, colour, rough box) for each row of a layout."""
    return [(row[0], row[4], rough_box(row)) for row in layout]


MENU_TEXTS, GAME_TEXTS, LOST_TEXTS = boxes(MENU_LAYOUT), boxes(GAME_LAYOUT), boxes(LOST_LAYOUT)
SCORE_BOX = rough_box(GAME_LAYOUT[5])
LOST_TITLE_BOX = rough_box(LOST_LAYOUT[0])
# The top-left corner of the coloured pixels of the menu's one MAROON line,
# drawn at (64, 260): the font's glyphs start two pixels below the text's
# top at size 24. On Wayland it is how a capture of the whole screen finds
# the window.
MENU_MAROON_CORNER = (64, 262)


def texts_present(pic, texts, minimum=40):
    """Names of the texts whose box lacks enough pixels of their colour."""
    return [name for name, colour, box in texts if pic.count_colour(colour, *box) < minimum]


def is_menu(pic):
    return not texts_present(pic, MENU_TEXTS)


def is_game(pic):
    return not texts_present(pic, GAME_TEXTS)


# The blinking recording marker, drawn straight to the window: a MAROON dot
# of radius 10 at (30, 700) and "GIF RECORDING" in RED at (50, 695), size 10.
MARKER_DOT_BOX = (18, 688, 43, 713)
MARKER_TEXT_BOX = (48, 692, 150, 708)


def recording_marker(pic):
    return pic.count_colour(MAROON, *MARKER_DOT_BOX) >= 100 and pic.count_colour(RED, *MARKER_TEXT_BOX) >= 20


# The sky over the board's right half, where the sun comes into view at
# the start of a run: nothing else drawn there has its oranges (no text,
# and no dust speck).
SUN_SKY = (640, 0, 1280, 300)
# The fastest the sun's sprite moves at its own pace, in window pixels a
# second: its orbit's half-axes (320 and 180 world units) at zoom 4, over
# the thirty seconds a radian of it takes.
SUN_PACE = 43
# Where the sun first shows, coming down over the window's top edge.
SUN_ENTRY = (1000, 0, 1280, 1)
# Half the width of the sun's sprite in window pixels, with room to spare.
SUN_RADIUS = 128


def sun_box(pic):
    """The box (x0, y0, x1, y1), ends exclusive, of the sun's oranges in
    SUN_SKY; None while too few of them show."""
    import numpy
    x0, y0, x1, y1 = SUN_SKY
    a = pic.array()[y0:y1, x0:x1]
    warm = (a[..., 0] > 200) & (a[..., 1] > 60) & (a[..., 1] < 200) & (a[..., 2] < 110)
    if warm.sum() < 400:
        return None
    ys, xs = numpy.nonzero(warm)
    return int(xs.min()) + x0, int(ys.min()) + y0, int(xs.max()) + x0 + 1, int(ys.max()) + y0 + 1


def changed_beyond_sun(before, after, box, seconds):
    """Pixels that differ between two captures `seconds` apart outside the
    farthest the sun, in `box` (SUN_ENTRY if None) in the first, can have
    gone at its own pace, and outside the bottom rows and the side columns
    its glow wraps around to. A sun running fast shows here; one at its own pace, never."""
    import numpy
    x0, y0, x1, y1 = box or SUN_ENTRY
    if box and y0 <= 1:
        # Only partly in over the top edge, the sun shows as a chord of its
        # disc, which widens far faster than the sun moves while more of it
        # comes in: its sides may show up to its radius from the middle.
        middle = (x0 + x1) // 2
        x0, x1 = min(x0, middle - SUN_RADIUS), max(x1, middle + SUN_RADIUS)
    # Its glow and the grid's own rows reach a few pixels past its edge.
    reach = int(SUN_PACE * seconds) + 8
    a = numpy.frombuffer(before.data, dtype=numpy.uint8).reshape(before.height, before.width, 3)
    b = numpy.frombuffer(after.data, dtype=numpy.uint8).reshape(after.height, after.width, 3)
    changed = (a != b).any(axis=2)
    changed[max(0, y0 - reach):y1 + reach, max(0, x0 - reach):x1 + reach] = False
    changed[HEIGHT - 4:, max(0, x0 - reach):x1 + reach] = False
    # At a side of the window, it wraps around to the other side's columns.
    if x0 - reach <= 0:
        changed[max(0, y0 - reach):y1 + reach, WIDTH - 4:] = False
    if x1 + reach >= WIDTH:
        changed[max(0, y0 - reach):y1 + reach, :4] = False
    return int(changed.sum())


def is_lost(pic):
    return not texts_present(pic, LOST_TEXTS)


def column_ratio(pic, x0, y0, x1, y1):
    """Brightness of window columns x = 0 mod 4 over that of the columns just
    right of them, in a region. Content drawn at whole world units fills
    4x4 blocks, so without the grid effect both columns show the same world
    pixels and the ratio is 1; the grid darkens the first to about 12/13."""
    grid = off = 0
    for y in range(y0, y1):
        if y % 4 == 3:
            continue  # grid rows darken both columns alike
        row = pic.data[y * pic.width * 3:(y + 1) * pic.width * 3]
        for x in range(x0 - x0 % 4, x1 - 1, 4):
            grid += sum(row[x * 3:x * 3 + 3])
            off += sum(row[x * 3 + 3:x * 3 + 6])
    return grid / off if off else 0.0

