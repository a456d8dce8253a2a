// The console a player started the game from (cmd, PowerShell, Windows
// Terminal): a program with a window gets none of its own, so the game
// joins that one, where its lines then show and where Ctrl+C reaches it.
#pragma once

// At start-up, before anything is said: joins the console of the program
// that started the game, if it has one, and writes stderr there unless
// stderr already goes somewhere (a file, a pipe).
void attach_to_starting_console();
