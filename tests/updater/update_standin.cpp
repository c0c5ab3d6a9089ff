// Stands in for the launcher in restart tests. Its version is the number after the last
// "standin-version:" in its own executable file, so each copy the test serves is a release of
// its own. Arguments: DOMAIN RECORDS [anything else, kept across restarts].
//
// At every start it cleans up as the launcher does, writes RECORDS/start-<version> (its
// arguments, its working folder, and which update files exist), and asks DOMAIN/from/<version>
// for an update. It ends when the update gives it a result, written to RECORDS/result.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/self_process.h"
#include "platform/temp_file.h"
#include "updater/self_update.h"

namespace {

std::string ownVersion(const std::string& exe) {
  auto bytes = zv::platform::readFile(exe);
  if (!bytes) return "0";
  const std::string marker = "standin-version:";
  const size_t at = bytes->rfind(marker);
  if (at == std::string::npos) return "0";
  const size_t start = at + marker.size();
  return bytes->substr(start, bytes->find('\n', start) - start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string domain = argv[1];
  const std::string records = argv[2];
  zv::updater::cleanupLegacyUpdateFiles();

  auto exe = zv::platform::executablePath();
  if (!exe) return 3;
  const std::string version = ownVersion(*exe);
  std::string record;
  for (int i = 1; i < argc; ++i) record += std::string("arg=") + argv[i] + "\n";
  record += "cwd=" + std::filesystem::current_path().string() + "\n";
  record += "old=" + std::to_string(std::filesystem::exists(*exe + ".old")) + "\n";
  record += "new=" + std::to_string(std::filesystem::exists(*exe + ".new")) + "\n";
  (void)zv::platform::writeFileAtomic(records + "/start-" + version, record, 0644);

  auto options = zv::updater::SelfUpdateOptions::launcher();
  options.releaseKey.clear();
  options.runningVersion = "1.0." + version;
  const std::string result = zv::updater::updateLauncherFrom(domain + "/from/" + version, options);
  (void)zv::platform::writeFileAtomic(records + "/result", version + "\n" + result, 0644);
  return 0;
}
