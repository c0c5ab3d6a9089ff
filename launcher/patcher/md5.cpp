#include "patcher/md5.h"

#include <memory>

#include <openssl/evp.h>

#include "platform/files.h"

namespace zv::patcher {
namespace {

struct DigestFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;

Digest startMd5() {
  Digest ctx(EVP_MD_CTX_new());
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  return ctx;
}

std::string finishHex(EVP_MD_CTX* ctx) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, digest, &len);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size_t{len} * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xf];
  }
  return out;
}

}  // namespace

Result<std::string> CalculateFileMD5(const std::string& path) {
  Digest ctx = startMd5();
  // Small enough that each block is still in the CPU cache when it is digested.
  auto read = platform::readBlocks(path, size_t{32} << 10, [&](std::string_view block) -> Status {
    EVP_DigestUpdate(ctx.get(), block.data(), block.size());
    return {};
  });
  if (!read) return fail(read.error());
  return finishHex(ctx.get());
}

std::string CalculateBytesMD5(std::string_view bytes) {
  Digest ctx = startMd5();
  EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size());
  return finishHex(ctx.get());
}

}  // namespace zv::patcher
