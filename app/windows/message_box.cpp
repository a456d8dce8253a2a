#include "app/windows/message_box.h"

#include <windows.h>

#include <string>

#include "app/windows/wide_text.h"

// What failed, in SDL's words, then what the player can do: a missing or
// old graphics driver is the cause on nearly every machine that gets here.
void show_start_up_failure(const char* cause) {
  const std::wstring text = L"Orvanel cannot open its window.\n\n" + wide(cause) +
                            L"\n\nOrvanel needs a graphics driver with OpenGL 3.3. Installing the current driver "
                            L"from the maker of the graphics card (or of the computer) usually gives it.";
  MessageBoxW(nullptr, text.c_str(), L"Orvanel", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
