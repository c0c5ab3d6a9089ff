/*
 * Writes or copies a file through a temporary one beside the target, which takes its place only at
 * commit; an error before that returns early, leaving commit uncalled.
 */
#include "platform/files.h"
#include "platform/temp_file.h"

namespace zv::platform {

Status writeFileAtomic(const std::string& path, std::string_view data, FileMode mode,
                       const RenameFn& rename) {
  auto file = ZV_TRY(TempFile::createBeside(path, mode));
  if (auto ok = file.write(data); !ok) return ok;
  return file.commit(rename);
}

Status writeFileAtomic(const std::string& path, std::string_view data, mode_t mode,
                       const RenameFn& rename) {
  return writeFileAtomic(path, data, FileMode::exactly(mode), rename);
}

Status copyFileWhole(const std::string& from, const std::string& to, FileMode mode) {
  auto file = ZV_TRY(TempFile::createBeside(to, mode));
  // Copies in blocks of 1 MiB, so memory use does not grow with the file. A failed write is
  // returned to the reader, which then stops too.
  auto copied =
      readBlocks(from, size_t{1} << 20, [&](std::string_view block) { return file.write(block); });
  if (!copied) return copied;
  return file.commit();
}

Status copyFileWhole(const std::string& from, const std::string& to, mode_t mode) {
  return copyFileWhole(from, to, FileMode::exactly(mode));
}

}  // namespace zv::platform
