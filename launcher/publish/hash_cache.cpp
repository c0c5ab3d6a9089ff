/*
 * Carries MD5s from one run to the next in a JSON file with one section for the build and one for
 * the previous build. Reading checks entries one by one, so a bad one costs a fresh hash and not
 * the whole cache. `cacheEntry` decides what may be recorded, and `cachedMd5` hands a hash back
 * only while the file's stamp still matches it.
 */
#include "publish/hash_cache.h"

#include <algorithm>
#include <limits>

#include "config/json_forms.h"
#include "platform/files.h"

namespace zv::publish {
namespace {

// Some filesystems keep times in steps of up to 2 s (FAT), and the kernel's clock for file
// times runs a little behind the wall clock.
constexpr int64_t kTimeGrain = int64_t{2'000'000'000} + 1;

// Lowercase hex only: an entry with uppercase digits is dropped like a malformed one.
bool isMd5(const json::Value& v) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::optional<int64_t> signedAt(const json::Value& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto u = it->get<uint64_t>();
    // The JSON library keeps non-negative numbers as unsigned. One above the int64_t maximum, such
    // as 2^63, would turn negative in the cast, so it counts as absent.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  return it->get<int64_t>();
}

std::optional<uint64_t> unsignedAt(const json::Value& object, const char* key) {
  auto it = object.find(key);
  // Refuses negative numbers and fractions as well as other types.
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<uint64_t>();
}

std::optional<CachedHash> entryFrom(const json::Value& v) {
  if (!v.is_object()) return std::nullopt;
  auto md5 = v.find("md5");
  if (md5 == v.end() || !isMd5(*md5)) return std::nullopt;
  const auto size = signedAt(v, "size");
  const auto modified = signedAt(v, "modified");
  const auto device = unsignedAt(v, "device");
  const auto index = unsignedAt(v, "index");
  // A negative `modified` is allowed, being a time before 1970; a negative size is not.
  if (!size || *size < 0 || !modified || !device || !index) return std::nullopt;
  return CachedHash{md5->get<std::string>(), *size, *modified, *device, *index};
}

CachedHashes hashesIn(const json::Value& doc, const char* key) {
  CachedHashes hashes;
  auto section = doc.find(key);
  if (section == doc.end() || !section->is_object()) return hashes;
  for (const auto& [path, value] : section->items()) {
    if (auto entry = entryFrom(value)) hashes[path] = std::move(*entry);
  }
  return hashes;
}

json::Ordered sectionOf(const CachedHashes& hashes) {
  json::Ordered section = json::Ordered::object();
  for (const auto& [path, h] : hashes) {
    json::Ordered entry = json::Ordered::object();
    entry["md5"] = h.md5;
    entry["size"] = h.size;
    entry["modified"] = h.modified;
    entry["device"] = h.device;
    entry["index"] = h.index;
    section[path] = std::move(entry);
  }
  return section;
}

}  // namespace

HashCache readHashCache(const std::string& path) {
  auto text = platform::readFile(path);
  // A failed read gives an empty cache instead of an error, since the cache only saves work.
  if (!text) return {};
  auto parsed = json::parse(*text);
  if (!parsed || !parsed->is_object()) return {};
  return {hashesIn(*parsed, "build"), hashesIn(*parsed, "previous")};
}

Status writeHashCache(const std::string& path, const HashCache& cache) {
  json::Ordered doc = json::Ordered::object();
  doc["build"] = sectionOf(cache.build);
  doc["previous"] = sectionOf(cache.previous);
  return platform::writeFileAtomic(path, json::write(doc, 1) + "\n", 0644);
}

std::optional<std::string> cachedMd5(const CachedHashes& hashes, const std::string& path,
                                     const platform::FileStamp& now) {
  auto it = hashes.find(path);
  if (it == hashes.end()) return std::nullopt;
  const CachedHash& h = it->second;
  // Size alone would miss an edit that keeps the length, and size with time would miss another
  // file moved into place with both equal; device and index catch that one.
  if (now.kind != platform::FileStamp::Kind::Regular || h.size != now.size ||
      h.modified != now.modified || h.device != now.device || h.index != now.index) {
    return std::nullopt;
  }
  return h.md5;
}

std::optional<CachedHash> cacheEntry(const std::string& md5, const platform::FileStamp& stamp,
                                     int64_t runStart) {
  // With `runStart` at 10,000,000,000 the limit is 7,999,999,999: a file modified at exactly that
  // time is left out, one modified a nanosecond earlier is recorded.
  if (md5.size() != 32 || stamp.modified >= runStart - kTimeGrain) return std::nullopt;
  return CachedHash{md5, stamp.size, stamp.modified, stamp.device, stamp.index};
}

}  // namespace zv::publish
