/*
 * Hashes bytes with OpenSSL's EVP interface. `Sha256` takes them piece by piece, and `fileSha256`
 * feeds it a file's blocks as they are read, or hands back the read error instead of a digest.
 */
#include "updater/sha256.h"

#include <openssl/evp.h>

#include "platform/files.h"

namespace zv::updater {

void Sha256::Free::operator()(evp_md_ctx_st* ctx) const { EVP_MD_CTX_free(ctx); }

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }

void Sha256::update(std::string_view bytes) {
  EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size());
}

// Finalises the context, so this must be the last call on an object: OpenSSL accepts no update
// after it.
std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx_.get(), digest, &size);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size_t{size} * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // High half first: byte 0x3a gives "3a".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xf];
  }
  return out;
}

Result<std::string> fileSha256(const std::string& path) {
  Sha256 digest;
  if (auto ok = platform::readBlocks(path, size_t{1} << 20,
                                     [&](std::string_view block) -> Status {
                                       digest.update(block);
                                       return {};
                                     });
      !ok) {
    return fail(ok.error());
  }
  return digest.hex();
}

}  // namespace zv::updater
