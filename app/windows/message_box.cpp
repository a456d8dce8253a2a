#include "app/windows/message_box.h"

#include <windows.h>

#include <string>

namespace {

std::wstring wide(const char* utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
  text.resize(static_cast<size_t>(length - 1));
  return text;
}

}  // namespace

// What failed, in SDL's words, then what the player can do: a missing or
// old graphics driver is the cause on nearly every machine that gets here.
void show_start_up_failure(const char* cause) {
  const std::wstring text = L"Orvanel cannot open its window.\n\n" + wide(cause) +
                            L"\n\nOrvanel needs a graphics driver with OpenGL 3.3. Installing the current driver "
                            L"from the maker of the graphics card (or of the computer) usually gives it.";
  MessageBoxW(nullptr, text.c_str(), L"Orvanel", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
