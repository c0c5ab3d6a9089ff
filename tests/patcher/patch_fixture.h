#pragma once

#include <string>
#include <vector>

#include "config/records.h"
#include "patcher/settings.h"
#include "support/fault_server.h"
#include "support/temp_dir.h"

// A community server and a game folder for patcher tests.
namespace zv::patcher::test {

using zv::test::Fault;
using zv::test::FaultServer;
using zv::test::fsPath;
using zv::test::readAll;
using zv::test::TempDir;
using zv::test::writeAll;

// Bytes that look like a small binary: varied, with repeats bsdiff can find.
std::string binaryLike(size_t size, unsigned seed);
// The same with a few bytes changed, some inserted and some removed.
std::string rebuilt(const std::string& old, unsigned seed);
// A BSDIFF40 patch from Debian's bsdiff tool (on Windows, the publisher's).
std::string makeDelta(const std::string& oldData, const std::string& newData);
std::string md5Of(const std::string& data);

ManifestFile entryFor(const std::string& path, const std::string& content);
std::string manifestJson(const std::string& version, const std::vector<ManifestFile>& files);

// Scaled-down transfer limits so stall cases stay quick.
RunSettings quickSettings();

struct Recorder {
  std::vector<PatchProgress> events;
  ProgressFn fn() {
    return [this](const PatchProgress& p) { events.push_back(p); };
  }
  std::vector<std::string> statuses() const;
  std::vector<std::string> messages() const;
};

// Files below `dir`, relative with forward slashes, sorted.
std::vector<std::string> listFiles(const std::string& dir);

}  // namespace zv::patcher::test
