#include "platform/file_ops.h"

#include <windows.h>
// after windows.h
#include <sddl.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/path_check.h"
#include "platform/win32/process_user.h"
#include "platform/win32/system_error.h"
#include "platform/win32/utf16.h"

namespace zv::platform {

using win32::systemError;
using win32::wide;

// Another program (a virus scanner, an editor) may hold the file for a moment: retry briefly.
Status renameFile(const std::string& from, const std::string& to) {
  if (auto ok = checkPath(from); !ok) return ok;
  if (auto ok = checkPath(to); !ok) return ok;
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

namespace file_ops {
namespace {

HANDLE asHandle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

// The access list of an owner-only file (a key, 0600): the user and the system, as for a file in
// the user's profile, nothing inherited, since the folder's rights may let every user read it.
std::optional<std::wstring> ownerOnlyDescriptor() {
  auto user = win32::processUser(GetCurrentProcess());
  LPWSTR sid = nullptr;
  if (!user || !ConvertSidToStringSidW(win32::sidOf(*user), &sid)) return std::nullopt;
  std::wstring sddl = L"D:P(A;;FA;;;SY)(A;;FA;;;" + std::wstring(sid) + L")";
  LocalFree(sid);
  return sddl;
}

}  // namespace

// Shared for reading so the file can be checked while it is written; not for deleting, which
// holds it against removeUnheld while it is open.
Result<Handle> createNew(const std::string& path, const std::string& target, const FileMode& mode,
                         bool& taken) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if ((mode.bits & 077) == 0) {
    // An owner-only file is never made with looser rights.
    const auto sddl = ownerOnlyDescriptor();
    if (!sddl || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                     sddl->c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
      taken = false;
      return fail(systemError("create temporary file for", target, GetLastError()));
    }
    attributes.lpSecurityDescriptor = descriptor;
  }
  HANDLE handle =
      CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                  descriptor ? &attributes : nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD code = GetLastError();
  LocalFree(descriptor);
  taken = handle == INVALID_HANDLE_VALUE && code == ERROR_FILE_EXISTS;
  if (handle == INVALID_HANDLE_VALUE) {
    return fail(systemError("create temporary file for", target, code));
  }
  return reinterpret_cast<Handle>(handle);
}

Status removeIfPresent(const std::string& path, const std::string& target) {
  const std::wstring widePath = wide(path);
  SetFileAttributesW(widePath.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!DeleteFileW(widePath.c_str())) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) {
      return fail(systemError("create temporary file for", target, code));
    }
  }
  return {};
}

// Opening for deletion is refused while a writer's handle does not share it: that is the hold.
Result<Removal> removeUnheld(const std::string& path, const FileStamp* listed) {
  if (auto ok = checkPath(path); !ok) return fail(ok.error());
  HANDLE file = CreateFileW(
      wide(path).c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return Removal::Missing;
    if (code == ERROR_SHARING_VIOLATION) return Removal::Held;
    return fail(systemError("open", path, code));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  Result<Removal> outcome = Removal::Removed;
  if (!GetFileInformationByHandle(file, &info)) {
    outcome = fail(systemError("stat", path, GetLastError()));
  } else if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
             GetFileType(file) != FILE_TYPE_DISK ||
             (listed &&
              (listed->device != info.dwVolumeSerialNumber ||
               listed->index != ((uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow)))) {
    outcome = Removal::NotTheListedFile;
  } else {
    // A read-only file refuses deletion until the attribute is cleared.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
      SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition)) {
      outcome = fail(systemError("remove", path, GetLastError()));
    }
  }
  CloseHandle(file);
  return outcome;
}

Result<size_t> writeSome(Handle handle, const std::string& path, std::string_view bytes) {
  const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), size_t{1} << 30));
  DWORD done = 0;
  if (!WriteFile(asHandle(handle), bytes.data(), chunk, &done, nullptr)) {
    return fail(systemError("write", path, GetLastError()));
  }
  return size_t{done};
}

// The system writes behind on its own.
void startWriteback(Handle /*handle*/, int64_t /*offset*/, int64_t /*length*/) {}

// Only the owner's write bit has a meaning here: without it the file is read-only.
Status applyMode(Handle handle, const std::string& path, const std::string& /*target*/,
                 const FileMode& mode) {
  if (!mode.exact || (mode.bits & 0200) != 0) return {};
  FILE_BASIC_INFO info{};
  info.FileAttributes = FILE_ATTRIBUTE_READONLY;
  if (!SetFileInformationByHandle(asHandle(handle), FileBasicInfo, &info, sizeof info)) {
    return fail(systemError("make read-only", path, GetLastError()));
  }
  return {};
}

Status sync(Handle handle, const std::string& path) {
  if (!FlushFileBuffers(asHandle(handle))) return fail(systemError("flush", path, GetLastError()));
  return {};
}

Status close(Handle handle, const std::string& path) {
  if (!CloseHandle(asHandle(handle))) return fail(systemError("close", path, GetLastError()));
  return {};
}

// MOVEFILE_WRITE_THROUGH has made the rename durable.
void syncFolder(const std::string& /*folder*/) {}

uint64_t processId() { return GetCurrentProcessId(); }

Result<std::optional<Mapping>> mapWhole(const std::string& path, bool /*populate*/) {
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(systemError("open", path, GetLastError()));
  std::optional<Mapping> mapping;
  LARGE_INTEGER size{};
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    if (HANDLE section = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr)) {
      if (void* view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0)) {
        mapping = Mapping{view, static_cast<size_t>(size.QuadPart)};
      }
      CloseHandle(section);
    }
  }
  CloseHandle(file);
  return mapping;
}

void unmap(const Mapping& mapping) { UnmapViewOfFile(mapping.address); }

}  // namespace file_ops
}  // namespace zv::platform
