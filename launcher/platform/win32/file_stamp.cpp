/*
 * Describes a file on Windows by its kind, identity, size and times, all read through an open
 * handle. stampOf opens a path just for this, while FileReader stamps the handle it keeps; both go
 * through stampOfHandle, so their stamps can be compared.
 */
#include "platform/file_stamp.h"

#include <windows.h>

#include "platform/path_check.h"
#include "platform/win32/system_error.h"
#include "platform/win32/utf16.h"

namespace zv::platform {

using win32::systemError;

namespace {

using win32::wide;

// Windows counts 100 ns ticks from 1601, which in nanoseconds would not fit 64 bits.
constexpr int64_t kTicksTo1970 = 116'444'736'000'000'000;

// The shift must come before the multiplication to keep the product in range: 116444736010000000
// ticks are 10000000 past 1970, which gives 1000000000 ns, one second.
int64_t ticks(LARGE_INTEGER t) { return (static_cast<int64_t>(t.QuadPart) - kTicksTo1970) * 100; }

Result<FileStamp> stampOfHandle(HANDLE file, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  // Two queries are needed: the first gives identity and size but no change time, which only the
  // second has.
  if (!GetFileInformationByHandle(file, &info) ||
      !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
    return fail(systemError("stat", path, GetLastError()));
  }
  FileStamp stamp;
  const DWORD attributes = info.dwFileAttributes;
  // The reparse attribute is tested first because a link to a folder carries the folder attribute
  // as well.
  stamp.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileStamp::Kind::Link
               : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? FileStamp::Kind::Folder
               : GetFileType(file) == FILE_TYPE_DISK       ? FileStamp::Kind::Regular
                                                           : FileStamp::Kind::Other;
  stamp.device = info.dwVolumeSerialNumber;
  stamp.index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  stamp.size = static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  stamp.modified = ticks(basic.LastWriteTime);
  stamp.changed = ticks(basic.ChangeTime);
  return stamp;
}

}  // namespace

Result<FileStamp> stampOf(const std::string& path) {
  ZV_TRY(checkPath(path));
  // Asking for attributes only and sharing everything lets a file be stamped while a writer has it
  // open. Backup semantics are what allow a folder to be opened, and the reparse flag makes a link
  // describe itself, not its target.
  HANDLE file =
      CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(systemError("stat", path, GetLastError()));
  auto stamp = stampOfHandle(file, path);
  CloseHandle(file);
  return stamp;
}

Result<FileReader> FileReader::openRegular(const std::string& path) {
  ZV_TRY(checkPath(path));
  // Sharing only reads makes the open fail while a writer holds the file, and keeps new writers
  // out as long as the reader has it.
  HANDLE file =
      CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(systemError("open", path, GetLastError()));
  FileReader reader;
  reader.handle_ = reinterpret_cast<intptr_t>(file);
  reader.path_ = path;
  // The kind is taken from the open handle, not from the path again, so the file checked is the
  // very one that will be read.
  auto stamp = ZV_TRY(reader.stamp());
  if (stamp.kind == FileStamp::Kind::Link) return failf("{}: a symbolic link", path);
  if (stamp.kind != FileStamp::Kind::Regular) return failf("{}: not a regular file", path);
  return reader;
}

Result<FileStamp> FileReader::stamp() const {
  return stampOfHandle(reinterpret_cast<HANDLE>(handle_), path_);
}

}  // namespace zv::platform
