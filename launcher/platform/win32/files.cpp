/*
 * Reads files whole, in blocks or piecemeal, probes and creates folders, and removes or unlocks
 * files through Win32 calls. Paths arrive as narrow strings, go through checkPath, and are widened
 * just before the system call. The three ways of reading share openForReading, which hands its
 * caller a raw handle to close. readFile and readBlocks close it at one point after their loops,
 * while FileReader keeps it as an integer and closes it when destroyed.
 */
#include "platform/files.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/path_check.h"
#include "platform/paths.h"
#include "platform/win32/system_error.h"
#include "platform/win32/utf16.h"

namespace zv::platform {

using win32::systemError;

namespace {

using win32::narrow;
using win32::wide;

// Sharing is for reading only: the open fails while another program has the file open for writing,
// and nobody can start writing or delete it until the handle is closed.
Result<HANDLE> openForReading(const std::string& path) {
  ZV_TRY(checkPath(path));
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(systemError("open", path, GetLastError()));
  return file;
}

}  // namespace

std::string executableDir() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A path that does not fit is cut off and n equals the buffer size, so only a smaller n proves
    // the path complete. The buffer grows from MAX_PATH (260) to 520, 1040 and so on.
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
  // Without a buffer the call returns the size including the ending NUL, with one the length
  // excluding it. For C:\ab that is 6, then 5, and the resize drops the spare character.
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  if (n == 0) return {};
  std::wstring buffer(n, L'\0');
  n = GetCurrentDirectoryW(n, buffer.data());
  buffer.resize(n);
  return narrow(buffer);
}

bool canWriteFolder(const std::string& dir) {
  if (!checkPath(dir)) return false;
  // Folder attributes say nothing about the access list: try a file that vanishes on close.
  const std::string probe =
      paths::join({dir, ".zv-write-probe-" + std::to_string(GetCurrentProcessId())});
  // CREATE_NEW fails rather than open an existing file of that name, and the process id in the
  // name keeps probes of two running processes apart.
  HANDLE file = CreateFileW(wide(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// Windows keeps the settings beside the executable.
std::string userConfigHome() { return {}; }

Result<std::string> readFile(const std::string& path, const ReadLimits& limits) {
  auto file = ZV_TRY(openForReading(path));
  const auto tooLarge = [&] {
    return errorf("read {}: larger than {} bytes", path, limits.maxBytes);
  };
  // Holds the first failure, so that each outcome after the open reaches the single CloseHandle
  // below. A failed check here also keeps the read loop from starting.
  Status status;
  if (limits.regularOnly) {
    // Pipes and character devices (CON, NUL, COM1) would make the read wait or never end.
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
      status = failf("read {}: not a regular file", path);
    } else if (!GetFileSizeEx(file, &size)) {
      status = fail(systemError("stat", path, GetLastError()));
    } else if (static_cast<uint64_t>(size.QuadPart) > limits.maxBytes) {
      status = fail(tooLarge());
    }
  }
  std::string out;
  std::vector<char> buffer(size_t{1} << 20);
  while (status) {
    DWORD n = 0;
    if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr)) {
      status = fail(systemError("read", path, GetLastError()));
      break;
    }
    if (n == 0) break;
    // Compares with the room left instead of adding, so nothing can overflow. With maxBytes 100
    // and 90 bytes held, a block of 10 passes and one of 11 fails. This also bounds input whose
    // size was not checked beforehand.
    if (n > limits.maxBytes - std::min(limits.maxBytes, out.size())) {
      status = fail(tooLarge());
      break;
    }
    out.append(buffer.data(), n);
  }
  CloseHandle(file);
  if (!status) return fail(status.error());
  return out;
}

Result<FileReader> FileReader::open(const std::string& path) {
  auto file = ZV_TRY(openForReading(path));
  FileReader reader;
  // The reader now owns the handle. The value -1 stands for none, as INVALID_HANDLE_VALUE does.
  reader.handle_ = reinterpret_cast<intptr_t>(file);
  reader.path_ = path;
  return reader;
}

// The source is left with -1, so its destructor does not close the handle that has moved here.
FileReader::FileReader(FileReader&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

FileReader::~FileReader() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

// Repeats short reads until the buffer is full, so a result below size means the end of the file
// was reached. After an error the bytes already placed in the buffer are not reported.
Result<size_t> FileReader::read(char* buffer, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    // ReadFile takes a 32-bit count. Asking for at most 1 GiB at a time keeps the cast from
    // cutting off a larger size.
    const auto want = static_cast<DWORD>(std::min<size_t>(size - filled, size_t{1} << 30));
    DWORD n = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), buffer + filled, want, &n, nullptr)) {
      return fail(systemError("read", path_, GetLastError()));
    }
    if (n == 0) break;
    filled += n;
  }
  return filled;
}

// The view given to consume points into a buffer that the next read overwrites, so consume must
// copy what it wants to keep. Its first failure stops the reading and is returned. An empty file
// succeeds without a call. blockSize must not be zero, since a read of zero bytes looks like the
// end of the file.
Status readBlocks(const std::string& path, size_t blockSize, const BlockFn& consume) {
  auto file = ZV_TRY(openForReading(path));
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

PathState pathState(const std::string& path) {
  if (!checkPath(path)) return PathState::Unknown;
  if (GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return PathState::Present;
  const DWORD code = GetLastError();
  // Just these two codes prove that nothing is there. Others, such as a denied access, leave the
  // question open.
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? PathState::Missing
                                                                      : PathState::Unknown;
}

Status makeFolders(const std::string& dir, mode_t /*mode*/) {
  if (auto ok = checkPath(dir); !ok) return ok;
  const std::string clean = paths::clean(dir);
  const size_t volume = paths::volumeLengthWith(clean, '\\');
  // Cuts the path at each backslash and creates the folders from the outermost inwards. With a
  // volume of 2 characters, C:\a\b starts at position 3, past the root, and creates C:\a, then
  // C:\a\b.
  for (size_t pos = volume + 1; pos <= clean.size(); ++pos) {
    if (pos != clean.size() && clean[pos] != '\\') continue;
    const std::string part = clean.substr(0, pos);
    if (CreateDirectoryW(wide(part).c_str(), nullptr)) continue;
    const DWORD code = GetLastError();
    // A plain file of that name gives this code too, which is why the attributes of the full path
    // are checked after the loop.
    if (code == ERROR_ALREADY_EXISTS) continue;
    return fail(systemError("mkdir", part, code));
  }
  const DWORD attributes = GetFileAttributesW(wide(clean).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return fail(systemError("stat", clean, GetLastError()));
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return failf("mkdir {}: not a directory", clean);
  return {};
}

Status removeFile(const std::string& path) {
  if (auto ok = checkPath(path); !ok) return ok;
  if (!DeleteFileW(wide(path).c_str())) return fail(systemError("remove", path, GetLastError()));
  return {};
}

Status makeOwnerWritable(const std::string& path) {
  if (auto ok = checkPath(path); !ok) return ok;
  const std::wstring widePath = wide(path);
  const DWORD attributes = GetFileAttributesW(widePath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    // A missing file counts as success, since there is nothing to unlock.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
    return fail(systemError("stat", path, code));
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return {};
  // Clears the one bit and passes the others back, because the call replaces the whole set.
  if (!SetFileAttributesW(widePath.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
    return fail(systemError("chmod", path, GetLastError()));
  }
  return {};
}

}  // namespace zv::platform
