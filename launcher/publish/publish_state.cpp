/*
 * Keeps a publish run's per-file digests as JSON between runs. Reading never reports an error:
 * whatever can't be used is dropped, so a damaged state costs extra work instead of failing the
 * run, while a failed write is returned to the caller.
 */
#include "publish/publish_state.h"

#include "config/json_forms.h"
#include "platform/files.h"

namespace zv::publish {
namespace {

// A missing key and a value of another type both give an empty string, which PublishedFile takes
// as "none".
std::string textAt(const json::Value& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

PublishState readPublishState(const std::string& path) {
  PublishState state;
  auto text = platform::readFile(path);
  if (!text) return state;
  auto parsed = json::parse(*text);
  if (!parsed || !parsed->is_object()) return state;
  auto files = parsed->find("files");
  if (files == parsed->end() || !files->is_object()) return state;
  for (const auto& [path, file] : files->items()) {
    if (!file.is_object()) continue;
    state[path] = {textAt(file, "md5"), textAt(file, "base_md5"), textAt(file, "patch_md5")};
  }
  return state;
}

Status writePublishState(const std::string& path, const PublishState& state) {
  json::Ordered files = json::Ordered::object();
  for (const auto& [path, file] : state) {
    json::Ordered entry = json::Ordered::object();
    entry["md5"] = file.md5;
    // Empty digests are left out; textAt turns the missing key back into an empty string.
    if (!file.baseMd5.empty()) entry["base_md5"] = file.baseMd5;
    if (!file.patchMd5.empty()) entry["patch_md5"] = file.patchMd5;
    files[path] = std::move(entry);
  }
  json::Ordered doc = json::Ordered::object();
  doc["files"] = std::move(files);
  return platform::writeFileAtomic(path, json::write(doc, 1) + "\n", 0644);
}

}  // namespace zv::publish
