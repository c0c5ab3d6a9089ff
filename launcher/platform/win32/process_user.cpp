/*
 * Copies the user record out of a process's token, asking first for its size; the SID inside
 * points into the returned buffer, so the vector may be moved but must outlive the SID's use.
 */
#include "platform/win32/process_user.h"

namespace zv::platform::win32 {

Result<std::vector<BYTE>> processUser(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
    return failf("open its token: error {}", GetLastError());
  }
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  const bool read = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
  // Saved before CloseHandle, which may overwrite it.
  const DWORD code = GetLastError();
  CloseHandle(token);
  if (!read) return failf("read its user: error {}", code);
  return user;
}

}  // namespace zv::platform::win32
