#include "bspatch/bspatch_file.h"

#include <optional>

#include "bspatch/apply.h"
#include "platform/memory.h"
#include "platform/temp_file.h"

namespace zv::bspatch {

Status ApplyBsPatchFile(const std::string& oldPath, const std::string& newPath,
                        const std::string& patchPath, const SinkSettings& settings) {
  auto patch = ZV_TRY(platform::MappedFile::open(patchPath, /*populate=*/true));
  auto header = bspatch::readHeader(patch.bytes());
  if (!header) return fail(wrap(header.error(), "{}: {}", patchPath));
  // The old file is faulted in lazily by the adder, alongside the diff decoding.
  auto old = ZV_TRY(platform::MappedFile::open(oldPath, /*populate=*/false));
  auto out = platform::PageBuffer::allocate(static_cast<size_t>(header->newSize));
  if (!out) return fail(bspatch::allocationError(header->newSize));
  auto file = ZV_TRY(platform::TempFile::createBeside(newPath, platform::FileMode::likeReplaced()));
  // Final bytes go to the file while the rest is still being decoded, and their memory is
  // handed back at once.
  std::optional<Error> writeError;
  auto toFile = [&](std::span<const uint8_t> done) -> Status {
    if (auto ok = file.write({reinterpret_cast<const char*>(done.data()), done.size()}); !ok) {
      writeError = ok.error();
      return ok;
    }
    out->release(done);
    return {};
  };
  if (auto ok = bspatch::applyInto(old.bytes(), *header, out->data(), toFile, settings.piece);
      !ok) {
    if (writeError) return fail(*writeError);
    return fail(wrap(ok.error(), "{}: {}", patchPath));
  }
  // Like the classic tool, this guards against a failed run, not a power cut.
  return file.commit(platform::TempFile::Durability::Unsynced);
}

}  // namespace zv::bspatch
