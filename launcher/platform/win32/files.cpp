#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/paths.h"

namespace zv::platform {
namespace {

std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

std::string lastErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = buffer ? narrow(buffer) : "error " + std::to_string(code);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

Error systemError(std::string_view op, const std::string& path, DWORD code) {
  return errorf("{} {}: {}", op, path, lastErrorText(code));
}

// Renames a finished temporary file over `target`; a temporary that cannot be moved is
// removed, so nothing half-done stays behind.
Status moveIntoPlace(const std::string& tmp, const std::string& target, const RenameFn& rename) {
  auto ok = rename(tmp, target);
  if (!ok) DeleteFileW(wide(tmp).c_str());
  return ok;
}

Status writeAllTo(HANDLE file, std::string_view data, const std::string& path) {
  while (!data.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data.data(), chunk, &written, nullptr)) {
      return fail(systemError("write", path, GetLastError()));
    }
    data.remove_prefix(written);
  }
  return {};
}

}  // namespace

std::string executableDir() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  std::string path = narrow(buffer);
  return paths::dirName(paths::clean(path));
}

std::string workingDir() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring buffer(n, L'\0');
  n = GetCurrentDirectoryW(n, buffer.data());
  buffer.resize(n);
  return narrow(buffer);
}

Result<std::string> readFile(const std::string& path) {
  std::ifstream in(std::filesystem::path(wide(path)), std::ios::binary);
  if (!in) return fail(systemError("open", path, GetLastError()));
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return failf("read {}: I/O error", path);
  return buffer.str();
}

Status readBlocks(const std::string& path, size_t blockSize, const BlockFn& consume) {
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(systemError("open", path, GetLastError()));
  std::vector<char> buffer(blockSize);
  Status status;
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
      status = fail(systemError("read", path, GetLastError()));
      break;
    }
    if (n == 0) break;
    status = consume(std::string_view(buffer.data(), n));
    if (!status) break;
  }
  CloseHandle(file);
  return status;
}

// Another program (a virus scanner, an editor) may hold the file for a moment: retry briefly.
Status renameFile(const std::string& from, const std::string& to) {
  DWORD code = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    code = GetLastError();
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION &&
        code != ERROR_LOCK_VIOLATION) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fail(systemError("rename " + from + " to", to, code));
}

Status writeFileAtomic(const std::string& path, std::string_view data, mode_t mode,
                       const RenameFn& rename) {
  const std::string tmp = path + ".tmp-" + std::to_string(GetCurrentProcessId());
  HANDLE file = CreateFileW(wide(tmp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return fail(systemError("create temporary file for", path, GetLastError()));
  }
  auto discard = [&](Error e) {
    CloseHandle(file);
    DeleteFileW(wide(tmp).c_str());
    return fail(std::move(e));
  };
  if (auto ok = writeAllTo(file, data, tmp); !ok) return discard(ok.error());
  if (!FlushFileBuffers(file)) return discard(systemError("flush", tmp, GetLastError()));
  CloseHandle(file);
  // Only the owner-write bit has a meaning here: without it the file is read-only.
  if ((mode & 0200) == 0) {
    SetFileAttributesW(wide(tmp).c_str(), FILE_ATTRIBUTE_READONLY);
  }
  return moveIntoPlace(tmp, path, rename);
}

PathState pathState(const std::string& path) {
  if (GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return PathState::Present;
  const DWORD code = GetLastError();
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? PathState::Missing
                                                                      : PathState::Unknown;
}

Status makeFolders(const std::string& dir, mode_t /*mode*/) {
  const std::string clean = paths::clean(dir);
  const size_t volume = paths::volumeLengthWith(clean, '\\');
  for (size_t pos = volume + 1; pos <= clean.size(); ++pos) {
    if (pos != clean.size() && clean[pos] != '\\') continue;
    const std::string part = clean.substr(0, pos);
    if (CreateDirectoryW(wide(part).c_str(), nullptr)) continue;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS) continue;
    return fail(systemError("mkdir", part, code));
  }
  const DWORD attributes = GetFileAttributesW(wide(clean).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return fail(systemError("stat", clean, GetLastError()));
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return failf("mkdir {}: not a directory", clean);
  return {};
}

Status writeWholeFile(const std::string& path, std::string_view data, mode_t /*mode*/) {
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(systemError("open", path, GetLastError()));
  if (auto ok = writeAllTo(file, data, path); !ok) {
    CloseHandle(file);
    return ok;
  }
  if (!CloseHandle(file)) return fail(systemError("close", path, GetLastError()));
  return {};
}

Status copyFileWhole(const std::string& from, const std::string& to, mode_t /*mode*/) {
  const std::string tmp = to + ".tmp-" + std::to_string(GetCurrentProcessId());
  if (!CopyFileW(wide(from).c_str(), wide(tmp).c_str(), FALSE)) {
    const DWORD code = GetLastError();
    DeleteFileW(wide(tmp).c_str());
    return fail(systemError("copy " + from + " to", tmp, code));
  }
  SetFileAttributesW(wide(tmp).c_str(), FILE_ATTRIBUTE_NORMAL);
  return moveIntoPlace(tmp, to, renameFile);
}

Status removeFile(const std::string& path) {
  if (!DeleteFileW(wide(path).c_str())) return fail(systemError("remove", path, GetLastError()));
  return {};
}

}  // namespace zv::platform
