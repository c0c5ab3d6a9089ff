#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

// Backups beside a game file, made once and never overwritten: the base of every delta
// attempt for a manifest version.
namespace zv::patcher {

// Lets the owner write `path` when it exists, other permissions kept (on Windows: clears
// read-only); errors ignored.
void ensureWritable(const std::string& path);

// Moves a finished file over `to`; when the plain rename is refused, `to` is made writable,
// removed, and the rename tried once more.
Status replaceFile(const std::string& from, const std::string& to);

// ".v" + the trimmed version, or "" for an empty version. Separators, ':' and control
// characters become '_', so the backup stays a sibling of its target whatever the
// manifest's version holds.
std::string versionSuffix(std::string_view version);
std::string versionedBackupPath(const std::string& target, std::string_view version);
std::string plainBackupPath(const std::string& target);

// Copies `source` to `backup` unless `backup` exists (or cannot be asked about).
Status createFileBackup(const std::string& source, const std::string& backup);
// The versioned backup, then the plain one, when the target exists; failures are silent.
void ensureFileBackups(const std::string& target, std::string_view version);
// The versioned backup if present, else the plain one, else the target itself.
std::string selectBaseFileForPatch(const std::string& target, std::string_view version);

}  // namespace zv::patcher
