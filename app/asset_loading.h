// Decodes the pictures and sounds compiled into the executable. The program
// opens no file at run time.
#pragma once

void load_textures();  // sprite sheet, then menu picture
void load_sounds();    // loss sound, then merge sounds 0, 1 and 2
