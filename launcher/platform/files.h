#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "common/error.h"
#include "platform/temp_file.h"

// Every function here refuses a path holding a NUL character before the system sees it.
namespace zv::platform {

struct FileStamp;

// Folder of the running executable, or "" when the system cannot tell.
std::string executableDir();
// The process's working folder, or "" when it cannot be told.
std::string workingDir();
// True when this process may create files in `dir`.
bool canWriteFolder(const std::string& dir);
// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), or "" where there is
// none to use: Windows, or no absolute home folder.
std::string userConfigHome();

// What a whole-file read refuses before it waits or fills memory: files the player or a
// community can put in our way (a FIFO, /dev/zero, a huge file) get a clear error instead.
struct ReadLimits {
  // Anything but a regular file (a FIFO, a device, a folder) is an error, never waited on.
  bool regularOnly = false;
  // A longer file is an error, found before its bytes are kept.
  size_t maxBytes = std::numeric_limits<size_t>::max();

  // A local file that is read whole and must be small.
  static ReadLimits regularFile(size_t maxBytes) { return {true, maxBytes}; }
};

// The whole file; any failure to read it, part-way included, is an error.
Result<std::string> readFile(const std::string& path, const ReadLimits& limits = {});

// Reads the file front to back and hands each block of at most `blockSize` bytes to
// `consume`; stops at the first error, the consumer's included.
using BlockFn = std::function<Status(std::string_view block)>;
Status readBlocks(const std::string& path, size_t blockSize, const BlockFn& consume);

// Like readBlocks, but the next block is read on a second thread while `consume` works on
// the current one; each block is read once, straight into the buffer `consume` sees. For
// consumers slower than the read itself (hashing), which then no longer wait for it.
Status readBlocksAhead(const std::string& path, size_t blockSize, const BlockFn& consume);
class FileReader;
Status readBlocksAhead(FileReader& reader, size_t blockSize, const BlockFn& consume);

// A file open for reading front to back (the kernel is told so).
class FileReader {
 public:
  static Result<FileReader> open(const std::string& path);
  // Only a regular file, and never through a symbolic link at the end of `path`; opening a
  // FIFO does not wait for a writer.
  static Result<FileReader> openRegular(const std::string& path);
  FileReader(FileReader&& other) noexcept;
  FileReader& operator=(FileReader&& other) noexcept;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  ~FileReader();

  // Fills `buffer` unless the file ends first; returns the bytes read, 0 at the end.
  Result<size_t> read(char* buffer, size_t size);
  // The open file's stamp now (platform/file_stamp.h).
  Result<FileStamp> stamp() const;

 private:
  FileReader() = default;
  intptr_t handle_ = -1;
  std::string path_;
};

enum class PathState { Missing, Present, Unknown };
// Missing only when the system says so; any other failure to ask is Unknown.
PathState pathState(const std::string& path);

// Creates `dir` and every missing parent with `mode`.
Status makeFolders(const std::string& dir, mode_t mode);

Status removeFile(const std::string& path);

// Lets the owner write an existing file (POSIX: adds the owner's write bit and keeps the
// others; Windows: clears the read-only attribute). Missing files are left alone.
Status makeOwnerWritable(const std::string& path);

}  // namespace zv::platform
