#pragma once

#include <windows.h>

#include <vector>

#include "common/error.h"

namespace zv::platform::win32 {

// The user account a process runs as (a TOKEN_USER record).
Result<std::vector<BYTE>> processUser(HANDLE process);

inline PSID sidOf(std::vector<BYTE>& tokenUser) {
  return reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid;
}

}  // namespace zv::platform::win32
