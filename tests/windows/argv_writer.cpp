// A stand-in client: writes the arguments it was given (UTF-8, each ended by a NUL), then
// "END", to "args.out" in its working folder; before that, the value of ZV_PROBE in its
// environment, when set, to "env.out".
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');  // the terminator included
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

bool write(const wchar_t* path, const std::string& data) {
  FILE* f = _wfopen(path, L"wb");
  if (!f) return false;
  fwrite(data.data(), 1, data.size(), f);
  return fclose(f) == 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (const wchar_t* probe = _wgetenv(L"ZV_PROBE")) {
    std::string value = utf8(probe);
    value.pop_back();
    if (!write(L"env.out", value)) return 1;
  }
  std::string out;
  for (int i = 1; i < argc; ++i) out += utf8(argv[i]);
  out += "END";
  if (!write(L"args.tmp", out)) return 1;
  return MoveFileExW(L"args.tmp", L"args.out", MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
