// Closing the terminal that launched the game (SIGHUP) ends it as SIGTERM
// and SIGINT do: through the window system's quit event, so a recording is
// finished and the game ends as after the close button.
#pragma once

// After the window opened, once SDL has taken SIGTERM: from then on a hangup
// is a request to quit. Does nothing where SIGHUP was set aside already (as
// nohup does) or where SDL does not handle SIGTERM.
void end_on_hangup();
