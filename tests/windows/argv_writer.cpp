// A stand-in client: writes the arguments it was given (UTF-8, each ended by a NUL), then
// "END", to "args.out" in its working folder.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<size_t>(n), '\0');  // the terminator included
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), n, nullptr, nullptr);
    out += arg;
  }
  out += "END";
  FILE* f = _wfopen(L"args.tmp", L"wb");
  if (!f) return 1;
  fwrite(out.data(), 1, out.size(), f);
  fclose(f);
  return MoveFileExW(L"args.tmp", L"args.out", MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
