/*
 * Reads string values from the registry and creates keys of the current user for writing.
 * readRegistryString opens and closes its key within one call, while createUserRegistryKey hands
 * the open key to a Win32Key that closes it when destroyed. These system calls return their status
 * instead of setting the last error, and registryError turns it into text.
 */
#include "platform/registry.h"

#include <windows.h>

#include "platform/win32/utf16.h"

namespace zv::platform {
namespace {

Error registryError(LSTATUS status) {
  return errorf("{}", win32::errorText(static_cast<DWORD>(status)));
}

// Owns the key. Copying is ruled out because two objects would close the same handle.
class Win32Key : public RegistryKey {
 public:
  explicit Win32Key(HKEY key) : key_(key) {}
  ~Win32Key() override { RegCloseKey(key_); }
  Win32Key(const Win32Key&) = delete;
  Win32Key& operator=(const Win32Key&) = delete;

  Status setString(const std::string& valueName, const std::string& data) override {
    const std::wstring name = win32::wide(valueName);
    const std::wstring text = win32::wide(data);
    // The size of a REG_SZ value is in bytes and includes the ending NUL: "ab" takes (2 + 1) * 2 =
    // 6.
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    // A null name addresses the key's default value.
    const LSTATUS status = RegSetValueExW(key_, valueName.empty() ? nullptr : name.c_str(), 0,
                                          REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                          bytes);
    if (status != ERROR_SUCCESS) return fail(registryError(status));
    return {};
  }

 private:
  HKEY key_;
};

}  // namespace

Result<std::string> readRegistryString(RegistryHive hive, const std::string& key,
                                       const std::string& valueName) {
  HKEY root = hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  HKEY opened = nullptr;
  LSTATUS status = RegOpenKeyExW(root, win32::wide(key).c_str(), 0, KEY_QUERY_VALUE, &opened);
  if (status != ERROR_SUCCESS) return fail(registryError(status));
  const std::wstring name = win32::wide(valueName);
  const wchar_t* valuePtr = valueName.empty() ? nullptr : name.c_str();
  std::wstring buffer;
  DWORD type = 0;
  DWORD size = 0;
  // The value may grow between the two calls; ask again until it fits.
  for (int attempt = 0; attempt < 4; ++attempt) {
    status = RegQueryValueExW(opened, valuePtr, nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) break;
    // One character more than reported covers an odd byte count and keeps the buffer from being
    // empty. A size of 6 gives 4 characters, so 8 bytes are offered.
    buffer.assign(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    status = RegQueryValueExW(opened, valuePtr, nullptr, &type,
                              reinterpret_cast<BYTE*>(buffer.data()), &got);
    // The value grew after its size was asked. If that happens in all four rounds, this status is
    // returned as the error.
    if (status == ERROR_MORE_DATA) continue;
    // Cuts the buffer to what was delivered. Stored strings may end with no NUL, one or several,
    // so those left are stripped further down.
    if (status == ERROR_SUCCESS) buffer.resize(got / sizeof(wchar_t));
    break;
  }
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS) return fail(registryError(status));
  // A REG_EXPAND_SZ value is returned as stored, with its %NAME% references unexpanded.
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    return failf("registry value {} of {} is not a string", valueName, key);
  }
  while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
  return win32::narrow(buffer);
}

// Opens the key if it already exists, keeping its values. A new one is stored on disk and survives
// a restart.
Result<std::unique_ptr<RegistryKey>> createUserRegistryKey(const std::string& key) {
  HKEY created = nullptr;
  const LSTATUS status =
      RegCreateKeyExW(HKEY_CURRENT_USER, win32::wide(key).c_str(), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &created, nullptr);
  if (status != ERROR_SUCCESS) return fail(registryError(status));
  return std::unique_ptr<RegistryKey>(new Win32Key(created));
}

}  // namespace zv::platform
