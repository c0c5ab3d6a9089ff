#include "publish/publish.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bspatch/bspatch.h"
#include "config/json_forms.h"
#include "digest/digest.h"
#include "platform/file_stamp.h"
#include "platform/file_tree.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "publish/bsdiff.h"
#include "publish/hash_cache.h"
#include "publish/path_rules.h"
#include "publish/publish_state.h"
#include "publish/whole_file.h"

namespace zv::publish {
namespace {

constexpr mode_t kFileMode = 0644;
constexpr mode_t kFolderMode = 0755;
// Deltas of files bigger than this together are made one at a time with every thread, so
// memory stays bounded by one big pair.
constexpr int64_t kBigPair = int64_t{64} << 20;

std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};  // NOLINT: chars as bytes
}

std::string md5Hex(std::string_view bytes) {
  return digest::hexDigest(digest::Digest::Kind::MD5, bytes);
}

bool sameDigest(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string nativeBelow(const std::string& root, std::string_view manifestPath) {
  return platform::paths::join({root, manifestPath});
}

// The run's own files, and where earlier versions kept them: inside the site, where every
// static server hands them out.
struct StateFiles {
  std::string dir;
  std::string state;
  std::string hashes;
  std::string oldState;
  std::string oldHashes;
};

Result<StateFiles> stateFilesFor(const PublishOptions& options) {
  std::string dir = options.stateDir;
  if (dir.empty()) {
    namespace paths = platform::paths;
    const std::string site =
        paths::clean(paths::isAbsoluteWith(options.siteDir, paths::kSeparator)
                         ? options.siteDir
                         : paths::join({platform::workingDir(), options.siteDir}));
    const std::string_view name = paths::baseName(site);
    if (name.empty() || name == "." || name == "..") {
      return failf(
          "the site folder {} has no name to keep the publish state beside it; name a "
          "folder for it with --state",
          options.siteDir);
    }
    dir = paths::join({paths::dirName(site), std::string(name) + ".publish-state"});
  }
  return StateFiles{dir, platform::paths::join({dir, "state.json"}),
                    platform::paths::join({dir, "hashes.json"}),
                    platform::paths::join({options.siteDir, ".publish-state.json"}),
                    platform::paths::join({options.siteDir, ".publish-hashes.json"})};
}

// What `current` holds, or, before the first run that keeps it there, what `old` holds.
std::string presentOr(const std::string& current, const std::string& old) {
  return platform::pathState(current) == platform::PathState::Missing ? old : current;
}

struct Job {
  std::string path;
  // The file as the build's listing found it; every read of it must find it so.
  platform::FileStamp stamp;
  int64_t size() const { return stamp.size; }
};

// Size and MD5 of the bytes one read of a file gave.
struct Content {
  int64_t size = 0;
  std::string md5;
};

constexpr size_t kBlock = size_t{256} << 10;

// One read of the listed file: its size and MD5, and each block to `alsoTo` when given.
Result<Content> readListed(const std::string& path, const platform::FileStamp& listed,
                           const platform::BlockFn& alsoTo = {}) {
  digest::Digest md5(digest::Digest::Kind::MD5);
  Content content;
  auto read = platform::readUnchanged(path, listed, kBlock, [&](std::string_view block) {
    md5.update(block);
    content.size += static_cast<int64_t>(block.size());
    return alsoTo ? alsoTo(block) : Status{};
  });
  if (!read) return fail(read.error());
  content.md5 = md5.finishHex();
  return content;
}

struct Done {
  ManifestFile entry;
  PublishedFile state;
  // The previous build's file at the same path, when it was hashed or known.
  std::string previousMd5;
  FileOutcome outcome = FileOutcome::Copied;
};

class Publisher {
 public:
  Publisher(const PublishOptions& options, const PublishProgressFn& progress)
      : options_(options), progress_(progress) {
    clientDir_ = platform::paths::join({options.siteDir, "files", "client"});
  }

  Result<PublishSummary> run();

 private:
  Result<std::vector<Job>> plan();
  void loadSite();
  Result<Done> publishOne(const Job& job);
  bool sameAsSite(const Job& job, const Content& content) const;
  Result<Content> copyWhole(const Job& job);
  Result<Content> hashListed(const std::string& root, const std::string& path,
                             const platform::FileStamp& stamp, const CachedHashes& known) const;
  Status makeDelta(const Job& job, const std::string& md5, Done& done);
  void cleanUp(const std::vector<Done>& done);
  HashCache hashesOf(const std::vector<Job>& jobs, const std::vector<Done>& done) const;

  const PublishOptions& options_;
  const PublishProgressFn& progress_;
  std::string clientDir_;
  StateFiles stateFiles_;
  // Each file of the previous build as listed, by manifest path; empty without one.
  std::map<std::string, platform::FileStamp> previousFiles_;
  std::map<std::string, ManifestFile> siteManifest_;
  PublishState siteState_;
  HashCache knownHashes_;
  // Wall clock at the start, in ns since the epoch.
  int64_t startedAt_ = 0;
  std::mutex bigPair_;
};

Result<std::vector<Job>> Publisher::plan() {
  if (options_.version.empty()) return failf("the version must not be empty");
  // Folders are compared as the system resolves them: a link is no way around these checks.
  if (platform::liesWithin(options_.siteDir, options_.buildDir)) {
    return failf("the site folder {} lies inside the build {}", options_.siteDir,
                 options_.buildDir);
  }
  // The run rewrites the site's files/client/ folder while it reads the builds.
  for (const auto& [name, dir] :
       {std::pair{"build", options_.buildDir}, std::pair{"previous build", options_.previousDir}}) {
    if (!dir.empty() &&
        (platform::liesWithin(dir, clientDir_) || platform::liesWithin(clientDir_, dir))) {
      return failf("the {} {} overlaps the site's {} folder, which publishing rewrites", name, dir,
                   clientDir_);
    }
  }
  auto stateFiles = stateFilesFor(options_);
  if (!stateFiles) return fail(stateFiles.error());
  stateFiles_ = std::move(*stateFiles);
  // Inside the site a web server would show it; inside a build it would be published next.
  for (const auto& [name, dir] :
       {std::pair{"site", options_.siteDir}, std::pair{"build", options_.buildDir},
        std::pair{"previous build", options_.previousDir}}) {
    if (!dir.empty() && platform::liesWithin(stateFiles_.dir, dir)) {
      return failf("the publish state folder {} lies inside the {} {}", stateFiles_.dir, name, dir);
    }
  }
  auto tree = platform::listTree(options_.buildDir);
  if (!tree) return fail(wrap(tree.error(), "cannot read the build: {}"));

  std::vector<RefusedPath> refused;
  std::vector<std::string> names;
  std::set<std::string> nameSet;
  std::vector<Job> jobs;
  for (const auto& entry : *tree) {
    // First, as the walk lists a name Windows cannot hold without asking the system about it.
    if (std::string why = pathProblem(entry.path); !why.empty()) {
      refused.push_back({entry.path, why});
      continue;
    }
    // A link could put any file of this machine on the public site.
    if (entry.link || !entry.regular) {
      refused.push_back({entry.path, entry.link ? "a symbolic link" : "not a regular file"});
      continue;
    }
    names.push_back(entry.path);
    nameSet.insert(entry.path);
    jobs.push_back({entry.path, entry.stamp});
  }
  // A mistyped previous build must not quietly mean "no deltas".
  std::vector<RefusedPath> refusedBases;
  if (!options_.previousDir.empty()) {
    auto previous = platform::listTree(options_.previousDir);
    if (!previous) return fail(wrap(previous.error(), "cannot read the previous build: {}"));
    for (const auto& entry : *previous) {
      // A delta from a link's target would publish what that file holds.
      if (entry.link) refusedBases.push_back({entry.path, "a symbolic link"});
      if (entry.regular) previousFiles_[entry.path] = entry.stamp;
    }
  }
  for (auto& r : caseCollisions(names)) refused.push_back(std::move(r));
  for (const std::string& n : names) {
    if (n == "client_manifest.json") refused.push_back({n, "the manifest's own name"});
    if (n.ends_with(".bsdiff") && nameSet.contains(n.substr(0, n.size() - 7))) {
      refused.push_back(
          {n, fmt::format("the name of the delta for {}", n.substr(0, n.size() - 7))});
    }
  }
  if (!refused.empty() || !refusedBases.empty()) {
    std::string message;
    for (auto [list, says] :
         {std::pair{&refused, "of the build cannot be published"},
          std::pair{&refusedBases, "of the previous build cannot be used for deltas"}}) {
      if (list->empty()) continue;
      std::sort(list->begin(), list->end(),
                [](const auto& a, const auto& b) { return a.path < b.path; });
      if (!message.empty()) message += "\n";
      message += fmt::format("{} {} {}:", list->size(), list->size() == 1 ? "file" : "files", says);
      for (const auto& r : *list) message += fmt::format("\n  {}: {}", printable(r.path), r.reason);
    }
    return failf("{}", message);
  }
  // Biggest first, so one large file does not finish alone at the end.
  std::sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) {
    return a.size() != b.size() ? a.size() > b.size() : a.path < b.path;
  });
  return jobs;
}

void Publisher::loadSite() {
  const std::string manifestPath = platform::paths::join({clientDir_, "client_manifest.json"});
  if (auto text = platform::readFile(manifestPath)) {
    if (auto manifest = json::decode<GameManifest>(*text, true); manifest && manifest->Files) {
      for (const auto& f : *manifest->Files) siteManifest_[f.Path] = f;
    }
  }
  siteState_ = readPublishState(presentOr(stateFiles_.state, stateFiles_.oldState));
  if (!options_.checksum) {
    knownHashes_ = readHashCache(presentOr(stateFiles_.hashes, stateFiles_.oldHashes));
  }
}

// Size and MD5 of a listed file, from the last run's cache when the file still looks as it did.
Result<Content> Publisher::hashListed(const std::string& root, const std::string& manifestPath,
                                      const platform::FileStamp& stamp,
                                      const CachedHashes& known) const {
  if (auto md5 = cachedMd5(known, manifestPath, stamp)) return Content{stamp.size, *md5};
  return readListed(nativeBelow(root, manifestPath), stamp);
}

bool Publisher::sameAsSite(const Job& job, const Content& content) const {
  auto old = siteManifest_.find(job.path);
  if (old == siteManifest_.end()) return false;
  const auto onDisk = platform::regularFileSize(nativeBelow(clientDir_, job.path));
  return sameDigest(old->second.MD5, content.md5) && old->second.Size == content.size && onDisk &&
         *onDisk == content.size;
}

// The manifest's size and MD5 come from the very read that made the copy, so they describe
// the bytes the site now holds.
Result<Content> Publisher::copyWhole(const Job& job) {
  const std::string target = nativeBelow(clientDir_, job.path);
  if (auto ok = platform::makeFolders(platform::paths::dirName(target), kFolderMode); !ok) {
    return fail(ok.error());
  }
  auto file = platform::TempFile::createBeside(target, platform::FileMode::exactly(kFileMode));
  if (!file) return fail(file.error());
  auto content = readListed(nativeBelow(options_.buildDir, job.path), job.stamp,
                            [&](std::string_view block) { return file->write(block); });
  if (!content) return fail(content.error());
  if (auto ok = file->commit(); !ok) return fail(ok.error());
  return content;
}

Status Publisher::makeDelta(const Job& job, const std::string& md5, Done& done) {
  const auto previous = previousFiles_.find(job.path);
  if (previous == previousFiles_.end()) return {};
  const std::string base = nativeBelow(options_.previousDir, job.path);
  const platform::FileStamp& baseStamp = previous->second;
  auto baseContent = hashListed(options_.previousDir, job.path, baseStamp, knownHashes_.previous);
  if (!baseContent) return fail(baseContent.error());
  const std::string& baseMd5 = baseContent->md5;
  done.previousMd5 = baseMd5;
  if (sameDigest(baseMd5, md5)) return {};
  done.state.baseMd5 = baseMd5;

  const std::string deltaPath = nativeBelow(clientDir_, job.path) + ".bsdiff";
  if (auto known = siteState_.find(job.path); known != siteState_.end() &&
                                              sameDigest(known->second.md5, md5) &&
                                              sameDigest(known->second.baseMd5, baseMd5)) {
    if (known->second.patchMd5.empty()) return {};  // made before and not smaller
    auto old = siteManifest_.find(job.path);
    const auto onDisk = platform::regularFileSize(deltaPath);
    if (old != siteManifest_.end() && sameDigest(old->second.PatchMD5, known->second.patchMd5) &&
        onDisk && *onDisk == old->second.PatchSize) {
      done.entry.PatchMD5 = old->second.PatchMD5;
      done.entry.PatchSize = old->second.PatchSize;
      done.state.patchMd5 = known->second.patchMd5;
      return {};
    }
  }

  const bool big = baseStamp.size + job.size() > kBigPair;
  std::unique_lock<std::mutex> oneBigPair(bigPair_, std::defer_lock);
  if (big) oneBigPair.lock();
  auto oldData = readWholeListed(base, baseStamp);
  if (!oldData) return fail(oldData.error());
  const std::string source = nativeBelow(options_.buildDir, job.path);
  auto newData = readWholeListed(source, job.stamp);
  if (!newData) return fail(newData.error());
  auto related =
      CreateBsDiffPatchIfRelated(bytesOf(*oldData), bytesOf(*newData), big ? options_.threads : 1);
  if (!related) return fail(related.error());
  if (!*related) return {};
  const std::string& patch = **related;
  if (static_cast<int64_t>(patch.size()) >= job.size()) return {};
  // A delta the launcher could not apply would cost every player a failed attempt.
  auto rebuilt = bspatch::ApplyBsPatchBytes(bytesOf(*oldData), bytesOf(patch));
  if (!rebuilt || md5Hex(std::string_view(reinterpret_cast<const char*>(rebuilt->data()),
                                          rebuilt->size())) != md5) {
    if (md5Hex(*newData) != md5) {
      return failf("{} changed while it was published", source);
    }
    return failf("the delta does not rebuild the file");
  }
  if (auto ok = platform::writeFileAtomic(deltaPath, patch, kFileMode); !ok) return ok;
  done.entry.PatchMD5 = md5Hex(patch);
  done.entry.PatchSize = static_cast<int64_t>(patch.size());
  done.state.patchMd5 = done.entry.PatchMD5;
  return {};
}

Result<Done> Publisher::publishOne(const Job& job) {
  // A file the site may already hold is hashed first, and copied only when it differs.
  std::optional<Content> content;
  bool unchanged = false;
  if (auto old = siteManifest_.find(job.path);
      old != siteManifest_.end() && old->second.Size == job.size()) {
    auto hashed = hashListed(options_.buildDir, job.path, job.stamp, knownHashes_.build);
    if (!hashed) return fail(hashed.error());
    content = std::move(*hashed);
    unchanged = sameAsSite(job, *content);
  }
  if (!unchanged) {
    auto copied = copyWhole(job);
    if (!copied) return fail(copied.error());
    content = std::move(*copied);
  }
  Done done;
  done.entry.Path = job.path;
  done.entry.MD5 = content->md5;
  done.entry.Size = content->size;
  done.state.md5 = content->md5;
  if (auto ok = makeDelta(job, content->md5, done); !ok) return fail(ok.error());
  const bool delta = !done.entry.PatchMD5.empty();
  done.outcome = unchanged ? (delta ? FileOutcome::UnchangedWithDelta : FileOutcome::Unchanged)
                           : (delta ? FileOutcome::CopiedWithDelta : FileOutcome::Copied);
  return done;
}

// Removes what earlier runs wrote for files the new manifest no longer names, once the new
// manifest is in place. Only names the old manifest listed are touched.
void Publisher::cleanUp(const std::vector<Done>& done) {
  std::set<std::string> keep;
  for (const Done& d : done) {
    keep.insert(d.entry.Path);
    if (!d.entry.PatchMD5.empty()) keep.insert(d.entry.Path + ".bsdiff");
  }
  // Earlier versions kept the run's state here; it has moved out of the site by now.
  for (const std::string& old : {stateFiles_.oldState, stateFiles_.oldHashes}) {
    if (platform::pathState(old) == platform::PathState::Present) (void)platform::removeFile(old);
  }
  for (const auto& [path, entry] : siteManifest_) {
    if (!pathProblem(path).empty()) continue;
    for (const std::string& name : {path, path + ".bsdiff"}) {
      const std::string target = nativeBelow(clientDir_, name);
      if (!keep.contains(name) && platform::pathState(target) == platform::PathState::Present) {
        (void)platform::removeFile(target);
      }
    }
  }
}

// Every MD5 of this run, for files old enough that their stamps tell a later change.
HashCache Publisher::hashesOf(const std::vector<Job>& jobs, const std::vector<Done>& done) const {
  HashCache cache;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const std::string& path = jobs[i].path;
    if (auto entry = cacheEntry(done[i].entry.MD5, jobs[i].stamp, startedAt_)) {
      cache.build[path] = std::move(*entry);
    }
    auto previous = previousFiles_.find(path);
    if (done[i].previousMd5.empty() || previous == previousFiles_.end()) continue;
    if (auto entry = cacheEntry(done[i].previousMd5, previous->second, startedAt_)) {
      cache.previous[path] = std::move(*entry);
    }
  }
  return cache;
}

Result<PublishSummary> Publisher::run() {
  startedAt_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  auto jobs = plan();
  if (!jobs) return fail(jobs.error());
  loadSite();
  if (auto ok = platform::makeFolders(clientDir_, kFolderMode); !ok) return fail(ok.error());

  PublishProgress counters;
  counters.totalFiles = static_cast<int64_t>(jobs->size());
  for (const Job& j : *jobs) counters.totalBytes += j.size();
  std::vector<Done> done(jobs->size());
  std::mutex lock;
  std::optional<Error> firstError;
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  auto work = [&] {
    for (size_t i; !stop && (i = next.fetch_add(1)) < jobs->size();) {
      const Job& job = (*jobs)[i];
      auto result = publishOne(job);
      std::lock_guard<std::mutex> guard(lock);
      if (!result) {
        if (!firstError) firstError = wrap(result.error(), "{}: {}", printable(job.path));
        stop = true;
        return;
      }
      done[i] = std::move(*result);
      ++counters.filesDone;
      counters.bytesDone += job.size();
      counters.path = job.path;
      counters.outcome = done[i].outcome;
      counters.patchSize = done[i].entry.PatchSize;
      if (progress_) progress_(counters);
    }
  };
  {
    std::vector<std::jthread> workers;
    const size_t count = std::min<size_t>(std::max(1u, options_.threads), jobs->size());
    for (size_t t = 1; t < count; ++t) workers.emplace_back(work);
    work();
  }
  if (firstError)
    return fail(wrap(*firstError, "publish failed, the site's manifest is unchanged: {}"));
  if (auto ok = platform::makeFolders(stateFiles_.dir, kFolderMode); !ok) {
    return fail(wrap(ok.error(), "publish failed, the site's manifest is unchanged: {}"));
  }
  if (auto ok = writeHashCache(stateFiles_.hashes, hashesOf(*jobs, done)); !ok) {
    return fail(wrap(ok.error(), "publish failed, the site's manifest is unchanged: {}"));
  }

  std::sort(done.begin(), done.end(),
            [](const Done& a, const Done& b) { return a.entry.Path < b.entry.Path; });
  GameManifest manifest;
  manifest.Version = options_.version;
  manifest.Files.emplace();
  PublishState state;
  PublishSummary summary;
  for (const Done& d : done) {
    manifest.Files->push_back(d.entry);
    state[d.entry.Path] = d.state;
    ++summary.files;
    summary.bytes += d.entry.Size;
    const bool unchanged =
        d.outcome == FileOutcome::Unchanged || d.outcome == FileOutcome::UnchangedWithDelta;
    ++(unchanged ? summary.unchanged : summary.copied);
    if (!d.entry.PatchMD5.empty()) {
      ++summary.deltas;
      summary.deltaBytes += d.entry.PatchSize;
    }
  }
  if (auto ok = writePublishState(stateFiles_.state, state); !ok) {
    return fail(wrap(ok.error(), "publish failed, the site's manifest is unchanged: {}"));
  }
  summary.manifestPath = platform::paths::join({clientDir_, "client_manifest.json"});
  if (auto ok = platform::writeFileAtomic(summary.manifestPath, json::encode(manifest, 2) + "\n",
                                          kFileMode);
      !ok) {
    return fail(wrap(ok.error(), "publish failed, the site's manifest is unchanged: {}"));
  }
  cleanUp(done);
  return summary;
}

}  // namespace

Result<PublishSummary> PublishBuild(const PublishOptions& options,
                                    const PublishProgressFn& progress) {
  Publisher publisher(options, progress);
  return publisher.run();
}

}  // namespace zv::publish
