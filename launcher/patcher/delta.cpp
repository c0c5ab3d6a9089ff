/*
 * Brings a game file up to date from a binary delta instead of a full download. The delta is
 * fetched into memory and checked, then decoded against the base file, with each output piece
 * going to both a digest and a temporary file. Only after the digest matches does that file
 * replace the target. Every failure returns early with the reason as its message.
 */
#include "patcher/delta.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "bspatch/bspatch.h"
#include "common/text.h"
#include "net/download.h"
#include "patcher/backups.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/temp_file.h"

namespace zv::patcher {
namespace {

std::span<const uint8_t> asBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

std::string resolvePatchURL(const std::string& configDomain, const std::string& urlPath,
                            const std::string& patchURL) {
  // With urlPath "a/b.dll", an empty patchURL gives "/files/client/a/b.dll.bsdiff" under the
  // domain; "/p/x" is appended to the domain directly, and "p/x" lands under "/files/client/".
  if (patchURL.empty()) return fmt::format("{}/files/client/{}.bsdiff", configDomain, urlPath);
  if (startsWith(patchURL, "http://") || startsWith(patchURL, "https://")) return patchURL;
  if (startsWith(patchURL, "/")) return configDomain + patchURL;
  return fmt::format("{}/files/client/{}", configDomain, patchURL);
}

DeltaOutcome tryApplyBsDiffPatch(net::Client& client, const std::string& configDomain,
                                 const std::string& target, const std::string& baseFile,
                                 const std::string& urlPath, const ManifestFile& entry,
                                 const RunSettings& settings) {
  if (platform::pathState(baseFile) != platform::PathState::Present) {
    return failf("base file {} does not exist on client", platform::paths::baseName(baseFile));
  }

  const std::string url = resolvePatchURL(configDomain, urlPath, entry.PatchURL);
  net::MemorySink body;
  // Clamped before the cast, since a size_t above INT64_MAX would turn into a negative cap.
  net::SizeCap cap(static_cast<int64_t>(std::min<size_t>(settings.deltaCap, INT64_MAX)));
  net::DigestCheck patchMd5(digest::Digest::Kind::MD5, entry.PatchMD5);
  auto got = net::download(client, {url, settings.transferLimits}, body, {&cap, &patchMd5});
  if (!got) return fail(wrap(got.error(), "failed to fetch patch URL ({})"));
  if (!got->accepted) return failf("patch URL returned HTTP {}", got->status);
  // A digest refusal is let through here so that the header check comes first: a body that is no
  // delta at all is reported as such, not as an MD5 mismatch.
  if (!got->body && got->refusedBy != &patchMd5) {
    return fail(wrap(got->body.error(), "failed to read patch response body ({})"));
  }
  const std::string& patch = body.bytes();

  // The header is the 8-byte magic and three 8-byte lengths: 8 + 3 * 8 = 32 bytes.
  if (patch.size() < 32 || !patch.starts_with("BSDIFF40")) {
    return failf("invalid BSDIFF40 header in patch file");
  }
  if (got->refusedBy == &patchMd5) {
    return failf("patch file MD5 mismatch (got {}, expected {})", patchMd5.got(), entry.PatchMD5);
  }

  // Read whole before anything is written, because the base may be the target itself when no
  // backup exists.
  auto base = platform::readFile(baseFile);
  if (!base) {
    return fail(wrap(base.error(), "failed to read base file {} ({})",
                     platform::paths::baseName(baseFile)));
  }
  auto newSize = bspatch::BsPatchOutputSize(asBytes(patch));
  if (!newSize) return fail(wrap(newSize.error(), "bspatch decode error ({})"));
  // A header may claim any size: one the manifest contradicts is refused before memory or
  // disk is spent on it.
  if (entry.Size > 0 && *newSize != entry.Size) {
    return failf("patch output size {} does not match the manifest size {}", *newSize, entry.Size);
  }

  // The result goes to a temporary file as it is decoded, and replaces the target only once
  // it is whole and its digest matched: a full disk or any other failure leaves the target
  // as it was.
  const auto writeFailed = [&](const Error& e) {
    return fail(wrap(e, "failed to write patched file to {} ({})", target));
  };
  auto file = platform::TempFile::createBeside(target, platform::FileMode::likeReplaced());
  if (!file) return writeFailed(file.error());
  net::DigestCheck resultMd5(digest::Digest::Kind::MD5, entry.MD5);
  // Kept apart from the decoder's own error, so a failed disk write is not reported as a bad
  // delta.
  std::optional<Error> writeError;
  const auto toFile = [&](std::span<const uint8_t> piece) -> Status {
    const std::string_view bytes(reinterpret_cast<const char*>(piece.data()), piece.size());
    (void)resultMd5.update(bytes);
    auto ok = file->write(bytes);
    if (!ok) writeError = ok.error();
    return ok;
  };
  if (auto applied = bspatch::ApplyBsPatchToSink(asBytes(*base), asBytes(patch), toFile);
      !applied) {
    if (writeError) return writeFailed(*writeError);
    return fail(wrap(applied.error(), "bspatch decode error ({})"));
  }
  // The digest saw the same pieces as the file, in the same order, so the output need not be read
  // back.
  if (!resultMd5.finish()) {
    return failf("reconstructed MD5 mismatch (got {}, expected {})", resultMd5.got(), entry.MD5);
  }

  // Done only now, so a failed attempt leaves the target's permissions alone too.
  ensureWritable(target);
  if (auto committed = file->commit(replaceFile); !committed) {
    return writeFailed(committed.error());
  }
  // The delta's size as downloaded, not the size of the rebuilt file.
  return static_cast<int64_t>(patch.size());
}

}  // namespace zv::patcher
