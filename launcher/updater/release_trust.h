#pragma once

#include <string_view>

#include "common/error.h"
#include "updater/launcher_manifest.h"

namespace zv::updater {

// What the download of an admitted release must still prove.
enum class DownloadRule {
  AnyTransport,         // the signature vouches for the bytes through their digest
  SecureTransportOnly,  // only the transport does: every request must be a secure hop
};

// Decides whether an announced release may be installed at all, before anything is downloaded.
// With a release key built in, only a valid signature of a version newer than the running one
// admits it, however it travelled. Without one, only an announcement that came over secure
// hops does, and its download must too. A refusal says why and what the community must do.
Result<DownloadRule> admitRelease(const Announcement& announcement, std::string_view runningVersion,
                                  std::string_view releaseKey);

// The announcement names no digest to check the download against.
Error missingChecksumError();

}  // namespace zv::updater
