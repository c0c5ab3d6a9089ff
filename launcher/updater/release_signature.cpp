/*
 * Makes and checks Ed25519 signatures that bind a release's version to the SHA-256 of its
 * executable. Signing and verifying both build their input with releaseMessage, so the two sides
 * agree on the bytes byte for byte. Keys and signatures travel as strict base64, except the
 * private key, which is PEM text. OpenSSL objects are held by owning pointers and its queued
 * errors are turned into messages, so each early return frees what was made.
 */
#include "updater/release_signature.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "common/text.h"

#ifndef ZV_RELEASE_PUBLIC_KEY
#define ZV_RELEASE_PUBLIC_KEY ""
#endif

namespace zv::updater {
namespace {

// Sizes fixed by Ed25519: a raw public key is 32 bytes, which is 44 base64 characters, and a
// signature is 64 bytes, which is 88.
constexpr size_t kPublicKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;

struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeContext {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct FreeBio {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, FreeKey>;
using Context = std::unique_ptr<EVP_MD_CTX, FreeContext>;
using Bio = std::unique_ptr<BIO, FreeBio>;

// OpenSSL's reason for the last failure, or `fallback` when it kept none.
std::string opensslReason(std::string_view fallback) {
  // Takes the oldest entry of this thread's error queue and discards the rest, so that a later
  // failure is not explained by leftovers of this one.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return std::string(fallback);
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

const unsigned char* bytesOf(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

// Blanks around the build setting are dropped here because decodeBase64 would refuse them.
std::string_view BuiltInReleaseKey() { return trimSpace(ZV_RELEASE_PUBLIC_KEY); }

// Any change to this text invalidates the signatures already published. The digest is lowered so
// that a manifest written in upper-case hex still verifies; the version is taken as it stands, so
// "1.2" and "1.2.0" are different messages.
std::string releaseMessage(std::string_view version, std::string_view sha256Hex) {
  return fmt::format("zv-launcher-release\nversion={}\nsha256={}\n", version,
                     toLowerAscii(sha256Hex));
}

std::string encodeBase64(std::string_view bytes) {
  // Every started group of 3 bytes becomes 4 characters, and one more byte is needed for the NUL
  // that EVP_EncodeBlock appends. For 32 bytes that is 4 * 11 + 1 = 45, cut to 44 below.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytesOf(bytes),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

Result<std::string> decodeBase64(std::string_view text) {
  const auto isAlphabet = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
  };
  // Empty text passes this test and decodes to an empty string; callers that need a fixed length
  // check the size themselves.
  if (text.size() % 4 != 0) return failf("not base64: its length is not a multiple of 4");
  size_t padding = 0;
  // At most two '=' are valid at the end. With "====" two are counted as padding and the loop
  // below refuses the first character.
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  // Needed because EVP_DecodeBlock tolerates blanks around its input, which would let several
  // spellings of one signature pass.
  for (size_t i = 0; i < text.size() - padding; ++i) {
    if (!isAlphabet(text[i])) return failf("not base64: unexpected character at {}", i);
  }
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytesOf(text),
                                static_cast<int>(text.size()));
  if (n < 0) return failf("not base64");
  // EVP_DecodeBlock counts padding as zero bytes, so these are cut off. "QQ==" gives n = 3 and
  // padding = 2, which leaves the single byte "A".
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

Status verifyReleaseSignature(std::string_view publicKeyBase64, std::string_view version,
                              std::string_view sha256Hex, std::string_view signatureBase64) {
  // Key and signature are decoded and measured before OpenSSL sees them, so a wrong build setting
  // and a malformed announcement get different messages.
  auto rawKey = decodeBase64(publicKeyBase64);
  if (!rawKey || rawKey->size() != kPublicKeyBytes) {
    return failf("the release key is not a base64 Ed25519 public key of {} bytes", kPublicKeyBytes);
  }
  auto signature = decodeBase64(signatureBase64);
  if (!signature || signature->size() != kSignatureBytes) {
    return failf("the signature is not base64 of {} bytes", kSignatureBytes);
  }
  const Key key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytesOf(*rawKey), rawKey->size()));
  const Context ctx(EVP_MD_CTX_new());
  // No digest is named because Ed25519 hashes the message itself; OpenSSL offers it only through
  // the one-shot EVP_DigestVerify used below.
  if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return failf("cannot check signatures: {}", opensslReason("no Ed25519 support"));
  }
  const std::string message = releaseMessage(version, sha256Hex);
  const int verdict = EVP_DigestVerify(ctx.get(), bytesOf(*signature), signature->size(),
                                       bytesOf(message), message.size());
  // A failed check leaves entries in OpenSSL's queue; they are cleared so that opensslReason does
  // not report them for some later call.
  ERR_clear_error();
  // Only 1 means a match: 0 is a mismatch and a negative value an error, and both must refuse.
  if (verdict != 1) return failf("the signature does not match the release");
  return {};
}

Result<ReleaseKeyPair> generateReleaseKey() {
  const Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) return failf("cannot make an Ed25519 key: {}", opensslReason("unknown reason"));
  const Bio pem(BIO_new(BIO_s_mem()));
  if (!pem ||
      PEM_write_bio_PrivateKey(pem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return failf("cannot write the private key: {}", opensslReason("unknown reason"));
  }
  char* data = nullptr;
  // `data` points into the memory BIO, which still owns it, so the text is copied into the pair
  // before `pem` is released.
  const long size = BIO_get_mem_data(pem.get(), &data);
  ReleaseKeyPair pair;
  pair.privateKeyPem.assign(data, static_cast<size_t>(size));

  std::string raw(kPublicKeyBytes, '\0');
  // Goes in as the room available and comes back as the bytes written.
  size_t rawSize = raw.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                  &rawSize) != 1) {
    return failf("cannot read the public key: {}", opensslReason("unknown reason"));
  }
  raw.resize(rawSize);
  pair.publicKeyBase64 = encodeBase64(raw);
  return pair;
}

Result<std::string> signRelease(std::string_view privateKeyPem, std::string_view version,
                                std::string_view sha256Hex) {
  // The BIO reads the caller's text in place and by explicit length, so the text needs no
  // terminating NUL.
  const Bio pem(BIO_new_mem_buf(privateKeyPem.data(), static_cast<int>(privateKeyPem.size())));
  const Key key(pem ? PEM_read_bio_PrivateKey(pem.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) return failf("not a PEM private key: {}", opensslReason("unreadable"));
  // PEM can hold other kinds of key, such as RSA, whose signatures verifyReleaseSignature could
  // not accept.
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return failf("not an Ed25519 key");

  const Context ctx(EVP_MD_CTX_new());
  const std::string message = releaseMessage(version, sha256Hex);
  std::string signature(kSignatureBytes, '\0');
  // EVP_DigestSign reads this as the buffer size and replaces it with the signature's length.
  size_t size = signature.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     bytesOf(message), message.size()) != 1) {
    return failf("cannot sign: {}", opensslReason("unknown reason"));
  }
  signature.resize(size);
  return encodeBase64(signature);
}

}  // namespace zv::updater
