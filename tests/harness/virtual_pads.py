"""Gamepads for a Session's game, with no hardware: SDL's virtual game
controllers, plugged into the game's own SDL by the preloaded library the
tests build (tests/e2e/virtual_pad.cpp), and set through its socket.

Every change is answered with the number of the game's input poll (one a
frame) it took effect in, so a button is held for frames counted by the
game, never for a time alone."""
import os
import socket
import time

from harness.checks import TestFailure, check

# SDL_GameControllerButton and SDL_GameControllerAxis, by the names the
# controls table uses.
BUTTONS = {"A": 0, "B": 1, "X": 2, "Y": 3, "Back": 4, "Guide": 5, "Start": 6, "LeftStick": 7, "RightStick": 8,
           "LB": 9, "RB": 10, "Up": 11, "Down": 12, "Left": 13, "Right": 14}
AXES = {"LeftX": 0, "LeftY": 1, "RightX": 2, "RightY": 3, "LT": 4, "RT": 5}
# A press lasts this many of the game's frames: it is seen held in at least
# one whole frame.
HOLD_FRAMES = 3


class VirtualPads:
    def __init__(self, session, library):
        check(os.path.isfile(library), "no virtual pad library at %s" % library)
        self.session = session
        self.path = os.path.join(session.base, "pads.sock")
        self.library = library
        self.stream = None

    def game_env(self):
        """What the game is started with: the library preloaded, its socket,
        and SDL told to pass on controller events while the window may not
        be the one with the focus (a bare Xvfb has no window manager)."""
        return {"LD_PRELOAD": self.library, "ORVANEL_TEST_PAD_SOCKET": self.path,
                "SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS": "1"}

    def connect(self, timeout=30):
        deadline = time.time() + timeout
        while True:
            try:
                sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                sock.connect(self.path)
                break
            except OSError:
                sock.close()
                check(self.session.game.poll() is None, "the game exited before its pads could be set")
                check(time.time() < deadline, "the game's virtual pad socket did not appear")
                time.sleep(0.1)
        sock.settimeout(timeout)
        self.stream = sock.makefile("rw")

    def command(self, line):
        """Sends one command; returns the poll it took effect in."""
        if self.stream is None:
            self.connect()
        self.stream.write(line + "\n")
        self.stream.flush()
        try:
            answer = self.stream.readline().split()
        except socket.timeout:
            raise TestFailure("the game did not take the pad command %r (is it still polling?)" % line)
        check(answer and answer[0] == "ok", "pad command %r: %s" % (line, " ".join(answer) or "no answer"))
        return int(answer[1])

    def frame(self):
        return self.command("frame")

    def wait_frames(self, count, timeout=30):
        target = self.frame() + count
        deadline = time.time() + timeout
        while self.frame() < target:
            check(time.time() < deadline, "the game ran no frame for %d s" % timeout)
            time.sleep(0.01)

    def attach(self, pad=0):
        self.command("attach %d" % pad)
        self.wait_frames(HOLD_FRAMES)

    def detach(self, pad=0):
        self.command("detach %d" % pad)
        self.wait_frames(HOLD_FRAMES)

    def set_button(self, name, down, pad=0):
        return self.command("button %d %d %d" % (pad, BUTTONS[name], 1 if down else 0))

    def set_axis(self, name, value, pad=0):
        return self.command("axis %d %d %g" % (pad, AXES[name], value))

    def press(self, name, pad=0, frames=HOLD_FRAMES):
        """Down for `frames` of the game's frames, then up."""
        self.set_button(name, True, pad)
        self.wait_frames(frames)
        self.set_button(name, False, pad)
        self.wait_frames(HOLD_FRAMES)

    def hold(self, name, pad=0, frames=HOLD_FRAMES, seconds=0.0):
        """Down for at least `frames` frames and `seconds`, then up."""
        self.set_button(name, True, pad)
        start = time.time()
        self.wait_frames(frames)
        time.sleep(max(0.0, seconds - (time.time() - start)))
        self.set_button(name, False, pad)
        self.wait_frames(HOLD_FRAMES)

    def push(self, axis, value, pad=0, frames=HOLD_FRAMES):
        """The stick to `value` for `frames` frames, then back to rest."""
        self.set_axis(axis, value, pad)
        self.wait_frames(frames)
        self.set_axis(axis, 0, pad)
        self.wait_frames(HOLD_FRAMES)
