"""The harness every test of the real window uses, one module a concern:

- checks: TestFailure, check, and run_group for a test script's groups;
- picture: captures as Picture, and capture_when;
- screen: what the game draws where (texts by screen, the board's cells and
  the hover lift, the recording marker, the sun, the grid);
- x_display: a private Xvfb, and a window manager's close request;
- sanitizers: running a sanitizer-built game and reading its reports;
- sound_servers: a private PulseAudio or PipeWire for the game;
- session: Session, one private display (X11, or weston nested in Xvfb)
  with the game and whatever else runs on it, driven by real input;
- wine: WineSession, a Session whose game is the Windows build run by
  Wine, with the prefix and the desktop it needs.

Everything is also here, as `from harness import Session, check, ...`.
"""
from harness.checks import TestFailure, check, run_group
from harness.picture import Picture, capture_when
from harness.screen import (GAME_LAYOUT, GAME_TEXTS, GOLD, HEIGHT, LOST_LAYOUT, LOST_TEXTS, LOST_TITLE_BOX,
                            MARKER_DOT_BOX, MARKER_TEXT_BOX, MAROON, MENU_LAYOUT, MENU_MAROON_CORNER, MENU_TEXTS,
                            NOWHERE, ORANGE, RED, SCORE_BOX, SUN_ENTRY, SUN_PACE, SUN_RADIUS, SUN_SKY, TITLE, WIDTH,
                            boxes, cell_centre, changed_beyond_sun, column_ratio, is_game, is_lost, is_menu,
                            lift_fits, lifted_cell, on_face, recording_marker, rough_box, sun_box, texts_present)
from harness.x_display import send_close_request, start_xvfb
from harness.sanitizers import KEEP_MAPPED, LIB_DIRS, SANITIZER_REPORT, sanitizer_env, sanitizer_lines
from harness.sound_servers import SoundServers
from harness.session import (CLOSE_BUTTON, HOLD, PARKED_POINTER_Y, POINTER_EXIT, TITLE_BAR_HEIGHT, WAYLAND_SCREEN,
                             WESTON_PANEL_HEIGHT, Session)
from harness.wine import WINE_SCREEN, WineSession, ensure_prefix, windows_user_folder

# Every name of the modules above, as one harness.
__all__ = ["TestFailure", "check", "run_group", "Picture", "capture_when", "GAME_LAYOUT", "GAME_TEXTS", "GOLD",
           "HEIGHT", "LOST_LAYOUT", "LOST_TEXTS", "LOST_TITLE_BOX", "MARKER_DOT_BOX", "MARKER_TEXT_BOX", "MAROON",
           "MENU_LAYOUT", "MENU_MAROON_CORNER", "MENU_TEXTS", "NOWHERE", "ORANGE", "RED", "SCORE_BOX", "SUN_ENTRY",
           "SUN_PACE", "SUN_RADIUS", "SUN_SKY", "TITLE", "WIDTH", "boxes", "cell_centre", "changed_beyond_sun",
           "column_ratio", "is_game", "is_lost", "is_menu", "lift_fits", "lifted_cell", "on_face",
           "recording_marker", "rough_box", "sun_box", "texts_present", "send_close_request", "start_xvfb",
           "KEEP_MAPPED", "LIB_DIRS", "SANITIZER_REPORT", "sanitizer_env", "sanitizer_lines", "SoundServers",
           "CLOSE_BUTTON", "HOLD", "PARKED_POINTER_Y", "POINTER_EXIT", "TITLE_BAR_HEIGHT", "WAYLAND_SCREEN",
           "WESTON_PANEL_HEIGHT", "Session", "WINE_SCREEN", "WineSession", "ensure_prefix", "windows_user_folder"]
