#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

// Files the back end writes for the page's tests to read: what crosses the door between them.
namespace zv::test {

// Expects the file at `path` to hold `written`; with ZV_WRITE_PAGE_SAMPLES set in the
// environment it first writes it so, for a change that is meant.
inline void expectPageSample(const std::string& path, const std::string& written) {
  if (std::getenv("ZV_WRITE_PAGE_SAMPLES") != nullptr) {
    std::ofstream(path, std::ios::binary) << written;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream kept;
  kept << in.rdbuf();
  EXPECT_EQ(kept.str(), written) << path << " no longer matches what the back end says: check the "
                                 << "page's types and texts, then rerun with "
                                 << "ZV_WRITE_PAGE_SAMPLES=1 to write it anew";
}

}  // namespace zv::test
