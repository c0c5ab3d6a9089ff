#pragma once

// Where this system keeps the programs that open a URL scheme.
namespace zv::platform {

enum class SchemeHandlerStore {
  Registry,        // the current user's Software\Classes
  DesktopEntries,  // freedesktop desktop entries and mimeapps.list
};

SchemeHandlerStore schemeHandlerStore();

}  // namespace zv::platform
