#pragma once

#include <memory>
#include <string>
#include <string_view>

// Streaming MD5 and SHA-256 over OpenSSL, for checking what was downloaded or read.
namespace zv::digest {

class Digest {
 public:
  enum class Kind { MD5, SHA256 };

  explicit Digest(Kind kind);
  Digest(Digest&&) noexcept;
  Digest& operator=(Digest&&) noexcept;
  ~Digest();

  Kind kind() const { return kind_; }
  // "MD5" or "SHA-256".
  std::string_view name() const;

  void update(std::string_view bytes);
  // Lower-case hexadecimal of everything given so far; the digest starts over afterwards.
  std::string finishHex();

 private:
  struct State;
  Kind kind_;
  std::unique_ptr<State> state_;
};

// Lower-case hexadecimal digest of `bytes`.
std::string hexDigest(Digest::Kind kind, std::string_view bytes);

}  // namespace zv::digest
