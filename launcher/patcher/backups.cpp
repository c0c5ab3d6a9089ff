/*
 * Keeps copies of a file beside it and picks the one a patch starts from. ensureFileBackups()
 * makes the copies while the target exists, and selectBaseFileForPatch() looks for them later, so
 * both must build the names through the same two path functions.
 */
#include "patcher/backups.h"

#include "common/text.h"
#include "platform/files.h"

namespace zv::patcher {

void ensureWritable(const std::string& path) { (void)platform::makeOwnerWritable(path); }

Status replaceFile(const std::string& from, const std::string& to) {
  if (platform::renameFile(from, to)) return {};
  ensureWritable(to);
  (void)platform::removeFile(to);
  return platform::renameFile(from, to);
}

std::string versionSuffix(std::string_view version) {
  if (version.empty()) return {};
  std::string out = ".v";
  for (char c : trimSpace(version)) {
    // "1.2/3" becomes ".v1.2_3". Where char is signed, non-ASCII bytes are negative and would pass
    // as control characters without the cast.
    const bool unsafe = c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
    out += unsafe ? '_' : c;
  }
  return out;
}

std::string versionedBackupPath(const std::string& target, std::string_view version) {
  return target + versionSuffix(version) + ".bak";
}

std::string plainBackupPath(const std::string& target) { return target + ".bak"; }

Status createFileBackup(const std::string& source, const std::string& backup) {
  ensureWritable(backup);
  if (platform::pathState(backup) != platform::PathState::Missing) return {};
  return platform::copyFileWhole(source, backup, platform::FileMode::exactly(0755));
}

// With an empty version both paths are the same, so the second call leaves alone a backup the
// first one made.
void ensureFileBackups(const std::string& target, std::string_view version) {
  if (platform::pathState(target) != platform::PathState::Present) return;
  (void)createFileBackup(target, versionedBackupPath(target, version));
  (void)createFileBackup(target, plainBackupPath(target));
}

std::string selectBaseFileForPatch(const std::string& target, std::string_view version) {
  for (const std::string& candidate :
       {versionedBackupPath(target, version), plainBackupPath(target)}) {
    if (platform::pathState(candidate) == platform::PathState::Present) return candidate;
  }
  return target;
}

}  // namespace zv::patcher
