/*
 * Writes a file under a temporary name and renames it over the target, which stays untouched until
 * then. createBeside or createAt opens the file, write appends to it, and commit flushes, closes
 * and renames. Two fields carry the state: handle_ is -1 once closed, and path_ is non-empty while
 * there is a temporary file to clean up. commit and keep empty path_; otherwise the destructor or
 * a move assignment deletes the file through discard.
 */
#include "platform/temp_file.h"

#include <windows.h>
// after windows.h
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "platform/path_check.h"
#include "platform/win32/process_user.h"
#include "platform/win32/utf16.h"

namespace zv::platform {
namespace {

HANDLE asHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

Error systemError(std::string_view op, const std::string& path, DWORD code) {
  return errorf("{} {}: {}", op, path, win32::errorText(code));
}

// The access list of an owner-only file (a key, 0600): the user and the system, as for a file in
// the user's profile, nothing inherited, since the folder's rights may let every user read it.
std::optional<std::wstring> ownerOnlyDescriptor() {
  auto user = win32::processUser(GetCurrentProcess());
  LPWSTR sid = nullptr;
  if (!user || !ConvertSidToStringSidW(win32::sidOf(*user), &sid)) return std::nullopt;
  // D:P starts an access list that takes no entries from the folder. The two entries give full
  // access to the system (SY) and to the user's SID.
  std::wstring sddl = L"D:P(A;;FA;;;SY)(A;;FA;;;" + std::wstring(sid) + L")";
  LocalFree(sid);
  return sddl;
}

// Shared for reading so the file can be checked while it is written.
HANDLE openNew(const std::string& path, const FileMode& mode) {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, FALSE};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // 077 covers the group's and others' bits. Mode 0600 leaves 0 and gets its own access list,
  // while 0644 leaves 044 and takes the folder's rights.
  if ((mode.bits & 077) == 0) {
    const auto sddl = ownerOnlyDescriptor();
    if (!sddl || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                     sddl->c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
      // Without the access list no file is created, rather than one with wider rights than asked
      // for.
      return INVALID_HANDLE_VALUE;
    }
    attributes.lpSecurityDescriptor = descriptor;
  }
  HANDLE handle =
      CreateFileW(win32::wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                  descriptor ? &attributes : nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Callers read the last error after this function returns, and createBeside decides by it
  // whether to retry. LocalFree could change it, so it is saved and put back.
  const DWORD code = GetLastError();
  LocalFree(descriptor);
  SetLastError(code);
  return handle;
}

}  // namespace

// Another program (a virus scanner, an editor) may hold the file for a moment: retry briefly.
Status renameFile(const std::string& from, const std::string& to) {
  if (auto ok = checkPath(from); !ok) return ok;
  if (auto ok = checkPath(to); !ok) return ok;
  DWORD code = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    // The flags replace an existing target and hold the return until the move is on disk. Copying
    // is not allowed, so both paths must be on the same volume.
    if (MoveFileExW(win32::wide(from).c_str(), win32::wide(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return {};
    }
    code = GetLastError();
    // These codes can be short-lived, so they are tried ten times with 50 ms pauses, about half a
    // second. Any other code ends the loop at once.
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION &&
        code != ERROR_LOCK_VIOLATION) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return fail(systemError("rename " + from + " to", to, code));
}

Result<TempFile> TempFile::createBeside(const std::string& target, FileMode mode) {
  if (auto ok = checkPath(target); !ok) return fail(ok.error());
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0;; ++attempt) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // Placing the file beside the target keeps the rename on one volume. The process id separates
    // processes, and the atomic counter separates calls within this one.
    std::string tmp = fmt::format("{}.{}-{}-{:x}.tmp", target, GetCurrentProcessId(), counter++,
                                  static_cast<uint64_t>(stamp) & 0xffffff);
    HANDLE handle = openNew(tmp, mode);
    if (handle != INVALID_HANDLE_VALUE) {
      TempFile file;
      file.handle_ = reinterpret_cast<intptr_t>(handle);
      file.path_ = std::move(tmp);
      file.target_ = target;
      file.mode_ = mode;
      return file;
    }
    const DWORD code = GetLastError();
    // Only a name already taken is worth another try, with a new counter value. Attempts 0 to 100
    // make 101 before giving up.
    if (code != ERROR_FILE_EXISTS || attempt >= 100) {
      return fail(systemError("create temporary file for", target, code));
    }
  }
}

Result<TempFile> TempFile::createAt(const std::string& tempPath, const std::string& target,
                                    FileMode mode) {
  if (auto ok = checkPath(tempPath); !ok) return fail(ok.error());
  if (auto ok = checkPath(target); !ok) return fail(ok.error());
  // A stale file is removed rather than truncated, read-only or not.
  const std::wstring wideTemp = win32::wide(tempPath);
  // DeleteFileW refuses a read-only file, so the mark is cleared first. The result is ignored
  // because usually there may be no such file, and the deletion reports real trouble.
  SetFileAttributesW(wideTemp.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!DeleteFileW(wideTemp.c_str())) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) {
      return fail(systemError("create temporary file for", target, code));
    }
  }
  HANDLE handle = openNew(tempPath, mode);
  if (handle == INVALID_HANDLE_VALUE) {
    return fail(systemError("create temporary file for", target, GetLastError()));
  }
  TempFile file;
  file.handle_ = reinterpret_cast<intptr_t>(handle);
  file.path_ = tempPath;
  file.target_ = target;
  file.mode_ = mode;
  return file;
}

// path_ is emptied explicitly, since a moved-from string may keep its text, and the source's
// destructor would then delete the file that now belongs here.
TempFile::TempFile(TempFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      path_(std::exchange(other.path_, {})),
      target_(std::move(other.target_)),
      mode_(other.mode_),
      written_(other.written_) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The file this object still held uncommitted is deleted before the other's is taken over.
    discard();
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::exchange(other.path_, {});
    target_ = std::move(other.target_);
    mode_ = other.mode_;
    written_ = other.written_;
  }
  return *this;
}

TempFile::~TempFile() { discard(); }

// Closes before deleting, because the file was opened without sharing for deletion. The read-only
// mark may be left from a commit whose rename failed. Both fields are reset on the way, so a
// second call does nothing, and failures are ignored.
void TempFile::discard() {
  if (handle_ != -1) CloseHandle(asHandle(std::exchange(handle_, -1)));
  if (!path_.empty()) {
    const std::wstring path = win32::wide(std::exchange(path_, {}));
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path.c_str());
  }
}

Status TempFile::closeHandle() {
  // Cleared before closing, so that a failed close is not repeated on the same handle by discard.
  const intptr_t handle = std::exchange(handle_, -1);
  if (handle != -1 && !CloseHandle(asHandle(handle))) {
    return fail(systemError("close", path_, GetLastError()));
  }
  return {};
}

Status TempFile::write(std::string_view bytes) {
  if (handle_ == -1) return failf("write {}: file is closed", path_);
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so 3 GiB go out as three or more writes. The view then
    // advances by what was really written.
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), size_t{1} << 30));
    DWORD done = 0;
    if (!WriteFile(asHandle(handle_), bytes.data(), chunk, &done, nullptr)) {
      return fail(systemError("write", path_, GetLastError()));
    }
    bytes.remove_prefix(done);
    written_ += done;
  }
  return {};
}

Status TempFile::commit(const RenameFn& rename) { return commit(Durability::Synced, rename); }

// The order matters: flushing needs the open handle, and renaming needs it closed. After a failed
// rename path_ is still set, so commit can be called again, which skips the flush and close, or
// the destructor removes the file.
Status TempFile::commit(Durability durability, const RenameFn& rename) {
  if (path_.empty()) return failf("commit {}: nothing to commit", target_);
  if (durability == Durability::Synced && handle_ != -1 && !FlushFileBuffers(asHandle(handle_))) {
    return fail(systemError("flush", path_, GetLastError()));
  }
  if (auto ok = closeHandle(); !ok) return ok;
  // Only the owner's write bit has a meaning here: without it the file is read-only.
  if (mode_.exact && (mode_.bits & 0200) == 0) {
    SetFileAttributesW(win32::wide(path_).c_str(), FILE_ATTRIBUTE_READONLY);
  }
  if (auto ok = rename(path_, target_); !ok) return ok;
  // Marks the file as handed over: discard has nothing left to delete, and another commit reports
  // that there is nothing to commit.
  path_.clear();
  return {};
}

// Closes the file but leaves it on disk under its temporary name, and the caller takes over
// deleting it. The target is not changed. After a commit the result is empty.
std::string TempFile::keep() {
  (void)closeHandle();
  return std::exchange(path_, {});
}

}  // namespace zv::platform
