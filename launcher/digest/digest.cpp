/*
 * Computes MD5 or SHA-256 digests with OpenSSL, either piece by piece through a Digest, which owns
 * one context, or in one call through hexDigest.
 */
#include "digest/digest.h"

#include <openssl/evp.h>

namespace zv::digest {

struct Digest::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(ctx); }
};

namespace {

const EVP_MD* algorithm(Digest::Kind kind) {
  return kind == Digest::Kind::MD5 ? EVP_md5() : EVP_sha256();
}

}  // namespace

Digest::Digest(Kind kind) : kind_(kind), state_(std::make_unique<State>()) {
  EVP_DigestInit_ex(state_->ctx, algorithm(kind_), nullptr);
}

// Defaulted here because State is incomplete in the header. A moved-from Digest has no state and
// must not be updated or finished.
Digest::Digest(Digest&&) noexcept = default;
Digest& Digest::operator=(Digest&&) noexcept = default;
Digest::~Digest() = default;

std::string_view Digest::name() const { return kind_ == Kind::MD5 ? "MD5" : "SHA-256"; }

void Digest::update(std::string_view bytes) {
  EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size());
}

std::string Digest::finishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(state_->ctx, digest, &len);
  // A finished context takes no more data until it is set up again.
  EVP_DigestInit_ex(state_->ctx, algorithm(kind_), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(size_t{len} * 2);
  for (unsigned int i = 0; i < len; ++i) {
    // High half first: the byte 0xaf gives "a", then "f".
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xf];
  }
  return out;
}

std::string hexDigest(Digest::Kind kind, std::string_view bytes) {
  Digest digest(kind);
  digest.update(bytes);
  return digest.finishHex();
}

}  // namespace zv::digest
