// Asks the Wayland compositor how its outputs are scaled, before the window
// opens, so the window system can be chosen for a sharp picture.
#pragma once

// The largest scale any output of the compositor named by WAYLAND_DISPLAY
// reports (2 on a desktop at 200 %, the next whole number above a fractional
// setting). 1 where every output is unscaled, and also where the compositor
// cannot be reached or does not answer within a moment: then nothing is
// known to be gained by leaving X11. Not to be called while WAYLAND_SOCKET
// holds a connection a launcher made: connecting takes that connection, and
// SDL would have none.
int wayland_output_scale();
