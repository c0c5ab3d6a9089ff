// Stands in for the system's browser in tests: registered as the handler of the web schemes,
// it writes the arguments it was started with, one a line in UTF-8, to
// browser-records\<its process id>.txt beside itself, and ends.
#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/utf16.h"

int main() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args) return 1;
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder(self);
  folder = folder.substr(0, folder.find_last_of(L'\\')) + L"\\browser-records";
  CreateDirectoryW(folder.c_str(), nullptr);
  // Written under a temporary name and renamed, so a reader never sees half a record.
  const std::wstring name = folder + L"\\" + std::to_wstring(GetCurrentProcessId());
  {
    std::ofstream out(std::filesystem::path(name + L".part"), std::ios::binary);
    for (int i = 1; i < count; ++i) out << zv::platform::win32::narrow(args[i]) << '\n';
  }
  MoveFileExW((name + L".part").c_str(), (name + L".txt").c_str(), MOVEFILE_REPLACE_EXISTING);
  LocalFree(args);
  return 0;
}
