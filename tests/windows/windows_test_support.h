#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Folders and files for the tests that run under Windows (or Wine).
namespace zv::wintest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string str() const;
  std::string operator/(const std::string& rel) const;

 private:
  std::filesystem::path path_;
};

std::filesystem::path fsPath(const std::string& utf8);
std::string readAll(const std::string& path);
void writeAll(const std::string& path, const std::string& data);
// Waits (up to about ten seconds) until `path` exists and its content ends with `tail`, then
// returns the content.
std::string waitForFile(const std::string& path, std::string_view tail = "");
// A program built beside the test executable.
std::string besideTests(const std::string& name);

}  // namespace zv::wintest
