#include "cli/patch_command.h"

#include <cstdio>

#include "bspatch/bspatch_file.h"
#include "cli/domain.h"
#include "patcher/manifest.h"
#include "patcher/run.h"
#include "platform/file_tree.h"
#include "platform/files.h"

namespace zv::cli {

int runPatch(const std::string& gameDir, const std::string& typedDomain, ViewMode mode) {
  const std::string domain = normaliseDomain(typedDomain);
  ProgressView view(mode, stdout);
  PatchProgress last;
  const patcher::ProgressFn progress = [&](const PatchProgress& p) {
    last = p;
    view.show(p);
  };
  (void)patcher::RunGamePatcher(gameDir, "", domain, progress);
  view.finish();
  // A run without a manifest ends "ready" as well; a script must not take it for up to date.
  const std::string manifestURL = domain + patcher::kManifestEndpoint;
  if (last.Message == patcher::kNoManifestMessage) {
    std::fprintf(stderr, "zv-launcher-cli patch: no client manifest could be fetched from %s\n",
                 manifestURL.c_str());
    return 2;
  }
  if (last.Message == patcher::kManifestNotServedMessage) {
    std::fprintf(stderr, "zv-launcher-cli patch: the server has no client manifest at %s\n",
                 manifestURL.c_str());
    return 2;
  }
  return last.Status == "ready" ? 0 : 1;
}

int runBspatch(const std::string& oldPath, const std::string& newPath,
               const std::string& patchPath) {
  // Both inputs are read whole: a device or a pipe (/dev/zero) could fill memory for ever.
  for (const std::string* path : {&oldPath, &patchPath}) {
    if (platform::pathState(*path) == platform::PathState::Present &&
        !platform::regularFileSize(*path)) {
      std::fprintf(stderr, "zv-launcher-cli bspatch: %s %s is not a regular file\n",
                   path == &oldPath ? "OLD" : "PATCH", path->c_str());
      return 1;
    }
  }
  if (auto ok = bspatch::ApplyBsPatchFile(oldPath, newPath, patchPath); !ok) {
    std::fprintf(stderr, "zv-launcher-cli bspatch: %s\n", ok.error().message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace zv::cli
