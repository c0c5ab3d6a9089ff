#include "patcher/md5.h"

#include "digest/digest.h"
#include "platform/files.h"

namespace zv::patcher {

Result<std::string> CalculateFileMD5(const std::string& path) {
  digest::Digest md5(digest::Digest::Kind::MD5);
  // The next block is read while this one is digested; blocks this size stay in the CPU's
  // cache between the two.
  auto read = platform::readBlocksAhead(path, size_t{256} << 10, [&](std::string_view block) {
    md5.update(block);
    return Status{};
  });
  if (!read) return fail(read.error());
  return md5.finishHex();
}

std::string CalculateBytesMD5(std::string_view bytes) {
  return digest::hexDigest(digest::Digest::Kind::MD5, bytes);
}

}  // namespace zv::patcher
