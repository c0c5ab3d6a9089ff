#pragma once

#include <string>
#include <string_view>

// Running Windows programs: natively on Windows, under Wine elsewhere.
namespace zv::platform {

// Whether `exe` is a Windows program that this system runs only under Wine.
bool needsWine(const std::string& exe);

// The Wine program to run one with ($ZV_WINE, else "wine", searched on PATH); "" when there is
// none, and always on Windows.
std::string findWine();

// A fixed Windows folder (`C:\…`) as this system reaches it: itself on Windows; elsewhere the
// same folder inside the Wine prefix's drives, or "" without a prefix.
std::string windowsFolderHere(std::string_view windowsPath, const std::string& winePrefix);

}  // namespace zv::platform
