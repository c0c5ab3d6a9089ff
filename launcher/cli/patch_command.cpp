#include "cli/patch_command.h"

#include <cstdio>

#include "bspatch/bspatch_file.h"
#include "patcher/run.h"

namespace zv::cli {

int runPatch(const std::string& gameDir, const std::string& domain, ViewMode mode) {
  ProgressView view(mode, stdout);
  std::string lastStatus;
  const patcher::ProgressFn progress = [&](const PatchProgress& p) {
    lastStatus = p.Status;
    view.show(p);
  };
  (void)patcher::RunGamePatcher(gameDir, "", domain, progress);
  view.finish();
  return lastStatus == "ready" ? 0 : 1;
}

int runBspatch(const std::string& oldPath, const std::string& newPath,
               const std::string& patchPath) {
  if (auto ok = ApplyBsPatchFile(oldPath, newPath, patchPath); !ok) {
    std::fprintf(stderr, "zv-launcher-cli bspatch: %s\n", ok.error().message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace zv::cli
