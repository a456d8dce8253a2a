#!/usr/bin/python3
"""The kinds of desktop: natively on a Wayland compositor with its own title
bar, a keyboard layout other than US, and a high-density output at scale 2,
natively and through XWayland. One group per CTest test (e2e_common.py
gives the command line)."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import (MENU_LAYOUT, NOWHERE, SCORE_BOX, TITLE, WIDTH, HEIGHT, Picture, Session,  # noqa: E402
                     TestFailure, cell_centre, changed_beyond_sun, check, column_ratio, is_menu, rough_box,
                     sun_box)
from e2e_common import (ARGS, INNER_CELLS, back_to_menu, escape_held_and_chorded,  # noqa: E402
                        escape_held_on_the_menu_quits_once, expect_clean_exit, keep_pictures, main, open_game,
                        play_a_run, seeded_level, sprite_corner, start_run)


# A launcher that connects to the compositor itself and hands the game the
# connection in WAYLAND_SOCKET. WAYLAND_DISPLAY names no compositor, so only
# the handed connection reaches Wayland.
SOCKET_LAUNCHER = [sys.executable, "-c", "import os, socket, sys; s = socket.socket(socket.AF_UNIX); "
                   "s.connect(os.path.join(os.environ['XDG_RUNTIME_DIR'], os.environ['WAYLAND_DISPLAY'])); "
                   "os.set_inheritable(s.fileno(), True); os.environ['WAYLAND_SOCKET'] = str(s.fileno()); "
                   "os.environ['WAYLAND_DISPLAY'] = 'no-compositor-here'; os.execv(sys.argv[1], sys.argv[1:])"]


def test_wayland():
    """Natively on a Wayland compositor: the window draws its own title bar,
    the game plays through, held keys behave as on X11, and the title bar's
    close button ends the game."""
    with Session("play", "wayland") as s:
        open_game(s)
        bar = s.title_bar()
        # libdecor's bar: dark, with the window's title in light letters.
        light = sum(1 for y in range(bar.height) for x in range(bar.width) if min(bar.pixel(x, y)) > 200)
        dark = sum(1 for y in range(bar.height) for x in range(bar.width) if max(bar.pixel(x, y)) < 40)
        print("title bar: %d light and %d dark pixels of %d" % (light, dark, bar.width * bar.height))
        check(light > 300 and dark > bar.width * bar.height // 2, "no title bar above the window")
        play_a_run(s)
        escape_held_and_chorded(s)
    with Session("held-escape-menu", "wayland") as s:
        open_game(s)
        escape_held_on_the_menu_quits_once(s)
    with Session("close-button", "wayland") as s:
        open_game(s)
        start_run(s)
        s.close_request()
        expect_clean_exit(s, "the title bar's close button during play")
    # With XWayland there too, the connection a launcher handed over is the
    # one the window opens on, natively, not on XWayland.
    with Session("launcher-socket", "wayland", xwayland=True) as s:
        open_game(s, prefix=SOCKET_LAUNCHER)
        found = subprocess.run(["xdotool", "search", "--name", "^%s$" % TITLE], capture_output=True, timeout=20,
                               env=dict(s.tool_env(), DISPLAY=s.xwayland_display)).stdout.split()
        check(not found, "given a Wayland connection, the game opened on XWayland")
        expect_clean_exit(s, "ESCAPE on the handed connection", s.quit_with_escape())
        print("launcher-socket: the window opened natively on the connection handed over")


# The layouts, the xdotool key names that land on the keys carrying R and G
# there, and the keys at the US places of R and G that must do nothing
# (none where the layout has no Latin letters: those keys are R and G).
# Dvorak gives R and G keys of their own; Russian and Greek give no key a
# Latin letter, so R and G are the keys in their US places, which carry
# К and П, or Ρ and Γ.
LAYOUTS = [
    ("dvorak", ["-layout", "us", "-variant", "dvorak"], "r", "g", ("p", "i")),
    ("russian", ["-layout", "ru"], "Cyrillic_ka", "Cyrillic_pe", None),
    ("greek", ["-layout", "gr"], "Greek_rho", "Greek_gamma", None),
]

# Where R and G sit on a US keyboard, by the names XKB gives the places.
US_PLACES = {"r": "AD04", "g": "AC05"}


def lands_on(s, name, place):
    """The layout puts the key name on that very key, so xdotool presses
    that physical key rather than one it maps for the moment."""
    keymap = s.tool(["xkbcomp", "-xkb", s.display, "-"]).stdout.decode()
    found = re.search(r"key <%s> \{[^}]*symbols\[Group1\]= \[([^]]*)\]" % place, keymap)
    symbols = found.group(1).replace(",", " ").split() if found else []
    check(name in symbols, "%s is not on the key at <%s>: %s" % (name, place, symbols))


def test_keyboard_layout():
    """On each layout of the table the keys carrying R and G act, as the menu
    names them; on Dvorak the keys where R and G sit on a US keyboard (P and
    I there) do nothing. xdotool types a key name on whichever key the
    layout gives it."""
    for name, layout, r_key, g_key, us_places in LAYOUTS:
        with Session(name) as s:
            s.start_display()
            s.tool(["setxkbmap"] + layout)
            if us_places is None:
                lands_on(s, r_key, US_PLACES["r"])
                lands_on(s, g_key, US_PLACES["g"])
            s.start_game(ARGS.game)
            s.wait_for(is_menu, "the menu")
            s.move(*NOWHERE)
            fresh = start_run(s)
            # A merge, so that a restart shows in the score.
            for cell in INNER_CELLS:
                s.click(*cell_centre(*cell))
                s.move(*NOWHERE)
                s.settle()
                if s.shot().region_diff(fresh, *SCORE_BOX):
                    break
            else:
                raise TestFailure("no click merged")
            # Soon after a run starts the sun comes into the sky above the
            # board's right half; from there, at its own pace, it moves at
            # most a known distance a second, and held G makes it go far
            # faster. All else stays still.
            s.wait_for(lambda p: sun_box(p) is not None, "the sun in the sky", timeout=60)
            if us_places:
                # The clock starts before the capture, so the sun's reach is never short.
                started = time.time()
                before = s.shot()
                s.key(us_places[0])
                s.hold(us_places[1], 1.0)
                s.settle()
                after = s.shot()
                changed = changed_beyond_sun(before, after, sun_box(before), time.time() - started)
                if changed:
                    keep_pictures(s, before_us_places=before, after_us_places=after)
                check(changed == 0, "%s: the keys at the US R and G places changed %d pixels" % (name, changed))

            # Held G runs the sun thirty times faster: it soon goes farther
            # than its own pace could have taken it.
            started = time.time()
            before = s.shot()
            box = sun_box(before)
            s.xdo("keydown", g_key)
            try:
                s.wait_for(lambda p: changed_beyond_sun(before, p, box, time.time() - started) > 5000,
                           "%s: the sun to race with G (%s) held" % (name, g_key), timeout=5)
            finally:
                s.xdo("keyup", g_key)
            s.press_until(r_key, lambda p: not p.region_diff(fresh, *SCORE_BOX),
                          "%s: R (%s) restarting the run at score 0" % (name, r_key))
            back_to_menu(s, "the menu")
            expect_clean_exit(s, "ESCAPE on the %s layout" % name, s.quit_with_escape())
            print("%s: G held raced the sun, R restarted the run" % name)


def sheet_cell(x, y):
    """RGBA rows of the 32 x 32 sheet cell at (x, y), from the sheet the game embeds."""
    raw = subprocess.run(["convert", os.path.join(ARGS.source, "assets", "sprites.png"), "-crop",
                          "32x32+%d+%d" % (x, y), "+repage", "-depth", "8", "rgba:-"],
                         capture_output=True, check=True).stdout
    return [[tuple(raw[(row * 32 + col) * 4:(row * 32 + col) * 4 + 4]) for col in range(32)] for row in range(32)]


def merging_cell(board):
    """A dust cell of the seeded board with two to four non-empty neighbours,
    off the middle of the window, and the sheet cell of the body a click on
    it makes (ice, rock or planet: 96, 128 or 160 along the sheet's top)."""
    for r, c in [(3, 4)] + INNER_CELLS:
        filled = sum(board[r + dr][c + dc] != "." for dr, dc in ((-1, 0), (1, 0), (0, -1), (0, 1)))
        if board[r][c] == "d" and filled >= 2:
            return (r, c), 32 + 32 * filled
    raise TestFailure("the seeded board has no dust cell that merges")


def distinct_colours(pic, x0, y0, x1, y1):
    return len({pic.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)})


def uneven_blocks(pic, n):
    """How many of the picture's n x n blocks are not of one colour."""
    if pic.sample(n).enlarge(n).data == pic.data:
        return 0  # the quick answer, for a sharp picture
    uneven = 0
    stride = pic.width * 3
    for y in range(0, pic.height, n):
        rows = [pic.data[(y + k) * stride:(y + k + 1) * stride] for k in range(n)]
        for x in range(0, pic.width, n):
            block = {row[(x + j) * 3:(x + j) * 3 + 3] for row in rows for j in range(n)}
            uneven += len(block) > 1
    return uneven


def text_pixels(pic, colour, x0, y0, x1, y1):
    return {(x, y) for y in range(y0, y1) for x in range(x0, x1) if pic.pixel(x, y) == colour}


def check_sharp_menu(s, reference, reference_plain):
    """The menu on a scaled output: every window pixel a clean scale x scale
    block of the screen, the texts' pixels where they are unscaled, and with
    the effect off the whole picture the unscaled one enlarged. (With the
    effect on, its glow samples fall exactly on texel edges, which the
    rasterizer may round either way on a drawable of another height.)"""
    n = s.scale
    full = s.shot_full_when(lambda p: uneven_blocks(p, n) == 0)
    uneven = uneven_blocks(full, n)
    orange = rough_box(MENU_LAYOUT[1])
    print("%s: %d of %d blocks of %dx%d screen pixels uneven; the ORANGE line shows %d colours, %d unscaled"
          % (s.name, uneven, WIDTH * HEIGHT, n, n, distinct_colours(full, *[c * n for c in orange]),
             distinct_colours(reference, *orange)))
    if uneven:
        keep_pictures(s, menu_scaled=full)
    check(uneven == 0, "%s: %d window pixels are not clean %dx%d blocks (kept in %s)" % (s.name, uneven, n, n, s.base))
    pic = full.sample(n)
    for row in MENU_LAYOUT:
        text, colour = row[0], row[4]
        got, want = text_pixels(pic, colour, *rough_box(row)), text_pixels(reference, colour, *rough_box(row))
        check(got == want, "%s: %r has %d pixels off their unscaled places" % (s.name, text, len(got ^ want)))
    # A toggle: pressed again only once a large output has surely caught up.
    s.press_until("F4", lambda p: column_ratio(p, 144, 40, 1136, 600) > 0.99, "the effect off", wait=15)
    want = reference_plain.enlarge(n)
    full = s.shot_full_when(lambda p: p.data == want.data)
    if full.data != want.data:
        differ = sum(1 for i in range(0, len(full.data), 3) if full.data[i:i + 3] != want.data[i:i + 3])
        keep_pictures(s, menu_scaled_plain=full, menu_unscaled_plain=reference_plain)
        raise TestFailure("%s: with the effect off, %d of %d screen pixels differ from the unscaled menu enlarged "
                          "%d times (kept in %s)" % (s.name, differ, full.width * full.height, n, s.base))
    print("%s: with the effect off, all %dx%d screen pixels are the unscaled menu's, each as a %dx%d block"
          % (s.name, full.width, full.height, n, n))


def check_scaled_screenshot(s, reference_plain):
    """F12 on a scaled output saves the window's own 1280 x 720 picture, the
    same as unscaled, not the drawable's larger or blockier one."""
    path = os.path.join(s.workdir(), "screenshot000.png")

    def decoded():
        if not os.path.exists(path):
            return None
        result = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True, timeout=30)
        return Picture.from_ppm(result.stdout) if result.returncode == 0 else None

    pic = s.retry(lambda: s.key("F12"), decoded, "F12 writing screenshot000.png")
    check((pic.width, pic.height) == (WIDTH, HEIGHT), "%s: the screenshot is %dx%d" % (s.name, pic.width, pic.height))
    check(pic.data == reference_plain.data, "%s: the screenshot is not the unscaled menu" % s.name)
    print("%s: F12 saved the unscaled 1280x720 menu" % s.name)


def check_click_merges_cell(s, cell, body):
    """A click on the cell merges that very cell: it shows the new body's
    sprite, each sprite pixel a 4 x 4 block where the board's formula puts it.
    The effect is off, so the sprite's colours are the sheet's own."""
    s.move(*NOWHERE)
    start_run(s)
    check(column_ratio(s.shot(), 144, 40, 1136, 600) > 0.99, "the effect came back on at the start of a run")
    before = s.shot()
    s.retry(lambda: s.click(*cell_centre(*cell)), s.showing(lambda p: p.region_diff(before, *SCORE_BOX) > 0),
            "the merge on cell %s" % (cell,))
    x0, y0 = sprite_corner(*cell)

    def wrong_pixels(pic):
        # The sprite's top half: later rows of the board overlap only its bottom.
        return [(x0 + 4 * sx + dx, y0 + 4 * sy + dy) for sy in range(16) for sx in range(32)
                if body[sy][sx][3] == 255 for dy in range(4) for dx in range(4)
                if pic.pixel(x0 + 4 * sx + dx, y0 + 4 * sy + dy) != body[sy][sx][:3]]

    # Off the cell, so it is drawn unlifted and untinted.
    s.move(*NOWHERE)
    try:
        s.wait_for(lambda p: not wrong_pixels(p), "the new body on cell %s" % (cell,))
    except TestFailure:
        pic = s.shot()
        wrong = wrong_pixels(pic)
        raise TestFailure("%s: after a click on cell %s, %d of its pixels are not the new body's, e.g. at %s"
                          % (s.name, cell, len(wrong), wrong[:1]))
    print("%s: the click on cell %s made its body there" % (s.name, cell))


def test_high_density():
    """On a Wayland desktop at scale 2, natively and with XWayland offered too,
    the game draws at the output's resolution: the menu is the unscaled one
    with every pixel a clean 2 x 2 block, and a click merges the cell under
    the pointer. Where no output is scaled, XWayland is still chosen."""
    _, board = seeded_level()
    cell, sheet_x = merging_cell(board)
    body = sheet_cell(sheet_x, 0)
    with Session("xwayland-unscaled", "wayland", xwayland=True) as s:
        reference = open_game(s)
        reference_plain = s.press_until("F4", lambda p: column_ratio(p, 144, 40, 1136, 600) > 0.99,
                                        "the effect off")
        found = subprocess.run(["xdotool", "search", "--name", "^%s$" % TITLE], capture_output=True, timeout=20,
                               env=dict(s.tool_env(), DISPLAY=s.xwayland_display)).stdout.split()
        check(found, "with every output unscaled the game did not open on XWayland")
        print("unscaled outputs: the game opened on XWayland, window %s" % found[0].decode())
    for xwayland in (False, True):
        with Session("scale2-xwayland" if xwayland else "scale2-native", "wayland", scale=2, xwayland=xwayland) as s:
            open_game(s)
            check_sharp_menu(s, reference, reference_plain)
            check_scaled_screenshot(s, reference_plain)
            check_click_merges_cell(s, cell, body)


if __name__ == "__main__":
    sys.exit(main(globals()))
