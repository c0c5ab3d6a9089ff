#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"

struct evp_md_ctx_st;

namespace zv::updater {

// SHA-256 of bytes given in pieces; hex() gives the lower-case digest of all of them.
class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  std::string hex();

 private:
  struct Free {
    void operator()(evp_md_ctx_st* ctx) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> ctx_;
};

// Lower-case SHA-256 of a file, read in blocks.
Result<std::string> fileSha256(const std::string& path);

}  // namespace zv::updater
