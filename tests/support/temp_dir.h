#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Folders and files for the tests, the same on both systems: paths are UTF-8 texts written with
// the system's own separator, as the launcher writes them.
namespace zv::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const;
  // `rel` may be written with forward slashes; they become the system's separator.
  std::string operator/(const std::string& rel) const;

 private:
  std::filesystem::path path_;
};

// `path` with its forward slashes made the system's separator, as the launcher joins paths.
std::string nativePath(std::string path);

// A UTF-8 path text as a path (std::filesystem reads a narrow text in the system's code page).
std::filesystem::path fsPath(const std::string& utf8);

std::string readAll(const std::string& path);
// Creates the missing folders on the way.
void writeAll(const std::string& path, const std::string& data);
// The same for a name that Windows cannot hold as itself ("CON", "a.dll."): on Windows written
// by its literal name, past the system's name rules, as another system would have made it.
// `path` must be absolute.
void writeLiteralName(const std::string& path, const std::string& data);

// Waits (up to about ten seconds) until `path` exists and its content ends with `tail`, then
// returns the content; for files another process writes.
std::string waitForFile(const std::string& path, std::string_view tail = "");

// A program built beside the test executable.
std::string besideTests(const std::string& name);

}  // namespace zv::test
