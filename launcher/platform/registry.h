#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/error.h"

// The Windows registry. Elsewhere nothing is found there and nothing can be written.
namespace zv::platform {

enum class RegistryHive { LocalMachine, CurrentUser };

// A string value of a key opened for querying only (no view flag: the 32-bit view is
// reached through explicit WOW6432Node paths). A key that does not open, a failed read and a
// value that is not a string are errors.
Result<std::string> readRegistryString(RegistryHive hive, const std::string& key,
                                       const std::string& valueName);
using RegistryReadFn = std::function<Result<std::string>(RegistryHive hive, const std::string& key,
                                                         const std::string& valueName)>;

// A key under the current user, open for writing; closed when dropped.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // Sets a string value; "" names the key's default value.
  virtual Status setString(const std::string& valueName, const std::string& data) = 0;
};

// Creates the key (and any missing keys on the way) or opens it with full access.
Result<std::unique_ptr<RegistryKey>> createUserRegistryKey(const std::string& key);
using RegistryCreateFn =
    std::function<Result<std::unique_ptr<RegistryKey>>(const std::string& key)>;

}  // namespace zv::platform
