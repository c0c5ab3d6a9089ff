#include "patcher/delta.h"

#include <span>

#include "bspatch/bspatch.h"
#include "common/text.h"
#include "patcher/backups.h"
#include "patcher/md5.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace zv::patcher {
namespace {

std::span<const uint8_t> asBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

DeltaOutcome notApplied(std::string reason) { return {false, 0, std::move(reason)}; }

Status writePatchedFile(const std::string& target, std::string_view bytes) {
  auto file = platform::TempFile::createBeside(target, platform::FileMode::likeReplaced());
  if (!file) return fail(file.error());
  if (auto ok = file->write(bytes); !ok) return ok;
  return file->commit(replaceFile);
}

}  // namespace

std::string resolvePatchURL(const std::string& configDomain, const std::string& urlPath,
                            const std::string& patchURL) {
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
    return notApplied(
        fmt::format("base file {} does not exist on client", paths::baseName(baseFile)));
  }

  const std::string url = resolvePatchURL(configDomain, urlPath, entry.PatchURL);
  auto response = client.get(url, settings.transferLimits, settings.deltaCap);
  if (!response) return notApplied(fmt::format("failed to fetch patch URL ({})", response.error()));
  if (response->status != 200) {
    return notApplied(fmt::format("patch URL returned HTTP {}", response->status));
  }
  if (!response->read) {
    return notApplied(
        fmt::format("failed to read patch response body ({})", response->read.error()));
  }
  const std::string& patch = response->body;

  if (patch.size() < 32 || !patch.starts_with("BSDIFF40")) {
    return notApplied("invalid BSDIFF40 header in patch file");
  }
  if (!entry.PatchMD5.empty()) {
    const std::string got = CalculateBytesMD5(patch);
    if (!equalFold(got, entry.PatchMD5)) {
      return notApplied(
          fmt::format("patch file MD5 mismatch (got {}, expected {})", got, entry.PatchMD5));
    }
  }

  auto base = platform::readFile(baseFile);
  if (!base) {
    return notApplied(
        fmt::format("failed to read base file {} ({})", paths::baseName(baseFile), base.error()));
  }
  auto rebuilt = ApplyBsPatchBytes(asBytes(*base), asBytes(patch));
  if (!rebuilt) return notApplied(fmt::format("bspatch decode error ({})", rebuilt.error()));
  const std::string_view result(reinterpret_cast<const char*>(rebuilt->data()), rebuilt->size());

  if (!entry.MD5.empty()) {
    const std::string got = CalculateBytesMD5(result);
    if (!equalFold(got, entry.MD5)) {
      return notApplied(
          fmt::format("reconstructed MD5 mismatch (got {}, expected {})", got, entry.MD5));
    }
  }

  // The result replaces the target only once it is whole on disk: a full disk or any other
  // failed write leaves the target as it was.
  ensureWritable(target);
  if (auto written = writePatchedFile(target, result); !written) {
    return notApplied(
        fmt::format("failed to write patched file to {} ({})", target, written.error()));
  }
  return {true, static_cast<int64_t>(patch.size()), {}};
}

}  // namespace zv::patcher
