#include "patcher/md5.h"

#include "net/digest.h"
#include "platform/files.h"

namespace zv::patcher {

Result<std::string> CalculateFileMD5(const std::string& path) {
  net::Digest md5(net::Digest::Kind::MD5);
  // Small enough that each block is still in the CPU cache when it is digested.
  auto read = platform::readBlocks(path, size_t{32} << 10, [&](std::string_view block) -> Status {
    md5.update(block);
    return {};
  });
  if (!read) return fail(read.error());
  return md5.finishHex();
}

std::string CalculateBytesMD5(std::string_view bytes) {
  return net::hexDigest(net::Digest::Kind::MD5, bytes);
}

}  // namespace zv::patcher
