#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Which file of the demo site a request names, and how it is labelled.
namespace zv::demo {

// The regular file below `root` (a canonical folder) that the decoded request path names, or
// none: ".." components, backslashes, NUL characters and links that lead outside the root all
// give none, as do folders and missing files.
std::optional<std::filesystem::path> siteFile(const std::filesystem::path& root,
                                              std::string_view requestPath);

// Content type by the file name's extension; application/octet-stream for anything unknown.
std::string contentTypeFor(const std::filesystem::path& file);

}  // namespace zv::demo
