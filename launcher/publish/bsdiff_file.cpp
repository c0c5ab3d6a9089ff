/*
 * Both files are held whole in memory while the patch is built, and the write comes last, so a
 * failed read or a failed build puts nothing at `patchPath`.
 */
#include "publish/bsdiff_file.h"

#include <span>

#include "platform/files.h"
#include "publish/bsdiff.h"
#include "publish/whole_file.h"

namespace zv::publish {
namespace {

// The span borrows the string's storage, so `s` must outlive it and stay unmodified meanwhile.
std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};  // NOLINT: chars as bytes
}

}  // namespace

Status CreateBsDiffFile(const std::string& oldPath, const std::string& newPath,
                        const std::string& patchPath, unsigned threads,
                        const BsDiffSettings& settings) {
  auto oldData = readWholeFile(oldPath);
  if (!oldData) return fail(oldData.error());
  auto newData = readWholeFile(newPath);
  if (!newData) return fail(newData.error());
  auto patch = CreateBsDiffPatch(bytesOf(*oldData), bytesOf(*newData), threads, settings);
  if (!patch) return fail(wrap(patch.error(), "{}: {}", newPath));
  return platform::writeFileAtomic(patchPath, *patch, 0644);
}

}  // namespace zv::publish
