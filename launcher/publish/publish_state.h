#pragma once

#include <map>
#include <string>

#include "common/error.h"

namespace zv::publish {

// What a publish run decided for one file, kept so the next run into the same site can
// reuse a delta or skip one that did not pay off, without making it again.
struct PublishedFile {
  std::string md5;
  // The previous build's content the delta was made from; empty when there was none.
  std::string baseMd5;
  // The delta's MD5; empty when no delta was kept (none made, or not smaller than the file).
  std::string patchMd5;
};

using PublishState = std::map<std::string, PublishedFile>;

// The state in the file at `path`; an absent or unreadable state is empty (every delta is
// then made anew).
PublishState readPublishState(const std::string& path);
Status writePublishState(const std::string& path, const PublishState& state);

}  // namespace zv::publish
