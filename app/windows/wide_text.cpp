/*
 * Each conversion asks Windows for the length first, then fills a string of that size.
 */
#include "app/windows/wide_text.h"

#include <windows.h>

std::wstring wide(const char* utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring text(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), length);
  // Passing -1 counted the closing zero, so "abc" measured 4; left in, it would end a longer
  // joined text early.
  text.resize(static_cast<size_t>(length - 1));
  return text;
}

std::string narrow(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
  // Bytes, not characters: "é" measures 3 with its zero and keeps 2.
  utf8.resize(static_cast<size_t>(length - 1));
  return utf8;
}
