#include "platform/registry.h"

// There is no registry here: reads find nothing, writes are refused.
namespace zv::platform {

Result<std::string> readRegistryString(RegistryHive /*hive*/, const std::string& key,
                                       const std::string& /*valueName*/) {
  return failf("registry key {} not found: this system has no registry", key);
}

Result<std::unique_ptr<RegistryKey>> createUserRegistryKey(const std::string& /*key*/) {
  return failf("this system has no registry");
}

}  // namespace zv::platform
