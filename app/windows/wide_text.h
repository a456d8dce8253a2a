// The game's texts are UTF-8; Windows' own calls take and give UTF-16.
#pragma once

#include <string>

// `utf8` as UTF-16; empty if it is not valid UTF-8.
std::wstring wide(const char* utf8);

// `text` as UTF-8; empty if it cannot be converted.
std::string narrow(const wchar_t* text);
