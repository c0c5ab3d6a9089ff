/*
 * Gives the Windows tests scratch folders, whole-file reads and writes, and a way to wait for
 * another process's output. Paths travel as UTF-8 strings and pass through fsPath whenever the
 * file system is touched.
 */
#include "windows/windows_test_support.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process.h"

namespace zv::wintest {

// A plain char string would be read in the active code page on Windows; char8_t marks the bytes as
// UTF-8.
std::filesystem::path fsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  const auto base = std::filesystem::temp_directory_path();
  for (int i = 0;; ++i) {
    path_ = base / ("zv_wintest_" + std::to_string(GetCurrentProcessId()) + "_" +
                    std::to_string(counter++));
    // False means the name already exists, perhaps left by an earlier process with the same id, so
    // the next counter value is tried. Other failures throw.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when a file is still open.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::str() const {
  const auto u8 = path_.u8string();
  return std::string(u8.begin(), u8.end());
}

std::string TempDir::operator/(const std::string& rel) const {
  std::string out = str() + "\\" + rel;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string readAll(const std::string& path) {
  std::ifstream in(fsPath(path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeAll(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(fsPath(path).parent_path());
  std::ofstream(fsPath(path), std::ios::binary) << data;
}

std::string waitForFile(const std::string& path, std::string_view tail) {
  std::string content;
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(fsPath(path))) {
      content = readAll(path);
      if (content.ends_with(tail)) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // After a timeout this is the last content read, or empty if the file never appeared.
  return content;
}

std::string besideTests(const std::string& name) {
  const std::string exe = *platform::executablePath();
  // The separator is kept. With none, npos + 1 wraps to 0 and the name stands alone.
  return exe.substr(0, exe.find_last_of("\\/") + 1) + name;
}

}  // namespace zv::wintest
