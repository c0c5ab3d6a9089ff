#pragma once

#include <cstdint>
#include <string>

// A small Windows executable image with one resource section holding a version record:
// enough for a version reader, not for running.
namespace zv::test {

struct PeImage {
  std::string bytes;
  size_t versionRecordAt = 0;  // file offset of the VS_VERSIONINFO record
};

PeImage buildPeWithVersion(bool pe32Plus, uint16_t major, uint16_t minor, uint16_t build,
                           uint16_t revision);

}  // namespace zv::test
