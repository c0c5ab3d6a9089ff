#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>

namespace zv::test {

TempDir::TempDir() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  // A name nobody holds yet; create_directory says whether this call made it.
  do {
    std::string name = "zv_test_";
    for (int i = 0; i < 8; ++i) name += letters[random() % (sizeof letters - 1)];
    path_ = base / name;
  } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeAll(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

}  // namespace zv::test
