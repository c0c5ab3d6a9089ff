/*
 * Makes temporary folders and reads, writes and awaits files in them, taking paths as UTF-8 text.
 * Text becomes a filesystem path through fsPath, and utf8Of turns it back, so neither direction
 * depends on the system's code page. Writing and removal of names that Windows would alter go
 * through literal.
 */
#include "support/temp_dir.h"

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/paths.h"
#include "platform/process.h"

namespace zv::test {

namespace {

std::string utf8Of(const std::filesystem::path& path) {
  const auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

// On Windows, the path past the system's name rules ("\\?\"), so files that only a literal
// name reaches are written and removed too.
std::filesystem::path literal(const std::filesystem::path& absolute) {
#ifdef _WIN32
  return std::filesystem::path(L"\\\\?\\" + absolute.wstring());
#else
  return absolute;
#endif
}

}  // namespace

TempDir::TempDir() {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  // A name nobody holds yet; create_directory says whether this call made it.
  do {
    std::string name = "zv_test_";
    // `sizeof letters` counts the closing NUL, so one is taken off to draw from the 36 real
    // characters.
    for (int i = 0; i < 8; ++i) name += letters[random() % (sizeof letters - 1)];
    path_ = base / name;
  } while (!std::filesystem::create_directory(path_));
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(literal(path_), ec);
}

std::string TempDir::str() const { return utf8Of(path_); }

// Not cleaned: tests hand the launcher paths that climb out on purpose.
std::string TempDir::operator/(const std::string& rel) const {
  return nativePath(str() + '/' + rel);
}

std::string nativePath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = platform::paths::kSeparator;
  }
  return path;
}

std::filesystem::path fsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string readAll(const std::string& path) {
  // A file that cannot be opened gives an empty text, not an error.
  std::ifstream in(fsPath(path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeAll(const std::string& path, const std::string& data) {
  std::filesystem::create_directories(fsPath(path).parent_path());
  std::ofstream(fsPath(path), std::ios::binary | std::ios::trunc) << data;
}

void writeLiteralName(const std::string& path, const std::string& data) {
  // Separators are converted first because Windows does not translate forward slashes behind the
  // literal prefix.
  const std::filesystem::path target = literal(fsPath(nativePath(path)));
  std::filesystem::create_directories(target.parent_path());
  // The temporary stream closes at the end of the statement, so the data is written out before the
  // function returns.
  std::ofstream(target, std::ios::binary | std::ios::trunc) << data;
}

std::string waitForFile(const std::string& path, std::string_view tail) {
  std::string content;
  // 1000 rounds of 10 ms make the ten seconds. After the last one the latest content is returned
  // even if it lacks `tail`, so callers must check it.
  for (int i = 0; i < 1000; ++i) {
    if (std::filesystem::exists(fsPath(path))) {
      content = readAll(path);
      if (content.ends_with(tail)) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return content;
}

std::string besideTests(const std::string& name) {
  const std::string exe = *platform::executablePath();
  // Keeps the separator: "/b/tests" and "tool" give "/b/tool". Without any separator, npos + 1
  // wraps to 0 and `name` stands alone.
  return exe.substr(0, exe.find_last_of("\\/") + 1) + name;
}

}  // namespace zv::test
