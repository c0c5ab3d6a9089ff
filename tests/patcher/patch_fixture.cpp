/*
 * Makes the data that patcher tests start from and gathers what a run leaves behind. Old and new
 * file contents come from seeded generators, a delta is made between them, and manifest entries
 * describe the wanted content by hash and size. Recorded progress and a folder listing then show
 * the outcome.
 */
#include "patch_fixture.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include "config/json_forms.h"
#include "patcher/md5.h"
#ifdef _WIN32
#include <span>

#include "publish/bsdiff.h"
#else
#include "support/run_program.h"
#endif

namespace zv::patcher::test {

// The same size and seed give the same bytes on every run. Words come from 97 * 26 = 2522
// possibilities, so long outputs must repeat some; the random byte after each keeps the data
// varied.
std::string binaryLike(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(size);
  while (out.size() < size) {
    const std::string word = "zv" + std::to_string(rng() % 97) + char('A' + rng() % 26);
    out += word;
    out += static_cast<char>(rng() % 256);
  }
  // The last word may overshoot the requested size.
  out.resize(size);
  return out;
}

std::string rebuilt(const std::string& old, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out = old;
  for (int i = 0; i < 20 && !out.empty(); ++i) out[rng() % out.size()] ^= 0x5a;
  out.insert(out.size() / 3, "inserted block of new bytes");
  // From 20000 bytes, the insertion adds 27 and this removes 40, leaving 19987. Above 100 bytes
  // the second half always holds the full 40.
  if (out.size() > 100) out.erase(out.size() / 2, 40);
  return out;
}

// Debian's bsdiff, an outside peer, where there is one; Windows has none, the publisher's own
// stands in.
std::string makeDelta(const std::string& oldData, const std::string& newData) {
#ifdef _WIN32
  const auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  auto patch = publish::CreateBsDiffPatch(bytes(oldData), bytes(newData), 1);
  return patch ? *patch : std::string();
#else
  TempDir dir;
  writeAll(dir / "old", oldData);
  writeAll(dir / "new", newData);
  // Failure gives an empty string, as on Windows, so callers should check for that before using
  // the patch.
  if (zv::test::runProgram("/usr/bin/bsdiff", {dir / "old", dir / "new", dir / "patch"}).status !=
      0) {
    return {};
  }
  return readAll(dir / "patch");
#endif
}

std::string md5Of(const std::string& data) { return CalculateBytesMD5(data); }

ManifestFile entryFor(const std::string& path, const std::string& content) {
  ManifestFile f;
  f.Path = path;
  f.MD5 = md5Of(content);
  f.Size = static_cast<int64_t>(content.size());
  return f;
}

std::string manifestJson(const std::string& version, const std::vector<ManifestFile>& files) {
  GameManifest m;
  m.Version = version;
  m.Files = files;
  return json::encode(m);
}

RunSettings quickSettings() {
  RunSettings s;
  s.manifestLimits = net::Limits::wholeExchange(std::chrono::seconds(5));
  s.transferLimits = net::Limits::connectAndStall(std::chrono::seconds(5), std::chrono::seconds(1));
  return s;
}

std::vector<std::string> Recorder::statuses() const {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.Status);
  return out;
}

std::vector<std::string> Recorder::messages() const {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.Message);
  return out;
}

std::vector<std::string> listFiles(const std::string& dir) {
  std::vector<std::string> out;
  // Links to folders are not followed, and as they count as directories below, they are not listed
  // either.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_directory()) {
      out.push_back(std::filesystem::relative(e.path(), dir).generic_string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace zv::patcher::test
