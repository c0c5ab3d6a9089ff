/*
 * Both conversions call Windows twice, first without a buffer to learn the length, then to fill a
 * string of exactly that size. errorText passes its message through narrow, so callers get UTF-8.
 */
#pragma once

// UTF-8 ⇄ UTF-16 for the wide Windows calls, and the system's text for an error code.

#include <windows.h>

#include <string>

namespace zv::platform::win32 {

inline std::wstring wide(const std::string& utf8) {
  // Windows rejects a source length of zero, so empty input returns before the call.
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

inline std::string narrow(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

inline std::string errorText(DWORD code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, which is why LocalFree must follow the copy. Inserts are
  // ignored because no arguments are passed for them. With no message the buffer stays null and
  // the text becomes, say, "error 5".
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = buffer ? narrow(buffer) : "error " + std::to_string(code);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace zv::platform::win32
