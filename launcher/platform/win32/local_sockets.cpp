/*
 * Keeps a local TCP channel to one user: it claims the port exclusively, checks who runs the peer,
 * and stores a secret for each port in a file. requireSameUser finds the peer's process through
 * the system's connection table and compares its account with this process's. makeChannelSecret
 * writes the file that channelSecret reads, and both get its path from channelSecretPath, so the
 * two sides must use the same port number.
 */
#include "platform/local_sockets.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <bcrypt.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/temp_file.h"
#include "platform/win32/process_user.h"
#include "platform/win32/utf16.h"

namespace zv::platform {
namespace {

// unique_ptr skips the closer for null, which suits OpenProcess, as it reports failure with null.
// A handle that fails as INVALID_HANDLE_VALUE does not belong in this wrapper.
struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// The process that owns the TCP connection from `local` to `remote`.
Result<DWORD> connectionOwner(const sockaddr_in& local, const sockaddr_in& remote) {
  std::vector<char> table;
  ULONG size = 0;
  DWORD status = ERROR_INSUFFICIENT_BUFFER;
  // The first round passes no buffer and just learns the size. The table can grow before the next
  // call, so a size that is too small is tried again, with four calls at most.
  for (int attempt = 0; attempt < 4 && status == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    table.resize(size);
    status = GetExtendedTcpTable(table.empty() ? nullptr : table.data(), &size, FALSE, AF_INET,
                                 TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
  }
  if (status != NO_ERROR) return failf("read the connection table: error {}", status);
  const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
  for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = rows->table[i];
    // A connection within one machine has a row for each end, and the order of the addresses
    // selects the end wanted. The row keeps ports in network byte order in the low 16 bits, so the
    // cast value compares directly with sin_port. An owner of 0 names no process that could be
    // asked.
    if (row.dwLocalAddr == local.sin_addr.s_addr &&
        static_cast<u_short>(row.dwLocalPort) == local.sin_port &&
        row.dwRemoteAddr == remote.sin_addr.s_addr &&
        static_cast<u_short>(row.dwRemotePort) == remote.sin_port && row.dwOwningPid != 0) {
      return row.dwOwningPid;
    }
  }
  return failf("the peer closed its end before it could be told");
}

}  // namespace

Status allowQuickRebind(SocketHandle listening) {
  // SO_REUSEADDR on Windows would let any program bind the port beside us; this keeps it ours.
  BOOL on = TRUE;
  // This has to be set before the socket is bound to have an effect.
  if (setsockopt(static_cast<SOCKET>(listening), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&on), sizeof on) != 0) {
    return failf("set SO_EXCLUSIVEADDRUSE: error {}", WSAGetLastError());
  }
  return {};
}

Status requireSameUser(SocketHandle connected) {
  sockaddr_in ours{};
  sockaddr_in peer{};
  int oursSize = sizeof ours;
  int peerSize = sizeof peer;
  const auto socket = static_cast<SOCKET>(connected);
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&ours), &oursSize) != 0 ||
      getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
    return failf("cannot tell the peer's user: error {}", WSAGetLastError());
  }
  if (ours.sin_family != AF_INET || peer.sin_family != AF_INET) {
    return failf("cannot tell the peer's user: not an IPv4 connection");
  }
  // The arguments are swapped on purpose, because the peer's local address is our remote one. If
  // we listen on port 8080 and the peer uses 50000, the row sought has local port 50000 and remote
  // port 8080.
  auto pid = connectionOwner(peer, ours);
  if (!pid) return fail(wrap(pid.error(), "cannot tell the peer's user: {}"));
  OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, *pid));
  if (!process) {
    return failf("cannot tell the user of peer process {}: error {}", *pid, GetLastError());
  }
  auto theirs = win32::processUser(process.get());
  if (!theirs)
    return fail(wrap(theirs.error(), "cannot tell the user of peer process {}: {}", *pid));
  auto mine = win32::processUser(GetCurrentProcess());
  if (!mine) return fail(wrap(mine.error(), "cannot tell this process's user: {}"));
  // The SIDs point into the two buffers, which must live until this comparison is done. It
  // compares accounts, so an elevated process of the same user matches.
  if (!EqualSid(win32::sidOf(*theirs), win32::sidOf(*mine))) {
    return failf("the peer (process {}) runs as another user", *pid);
  }
  return {};
}

namespace {

// In the user's own application data, which only the user (and the system) can read.
Result<std::string> channelSecretPath(uint16_t port) {
  PWSTR folder = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder);
  const std::string base = SUCCEEDED(found) ? win32::narrow(folder) : std::string();
  // The folder must be freed whether or not the call succeeded. Null is accepted, and the text has
  // already been copied into base.
  CoTaskMemFree(folder);
  if (base.empty()) return failf("cannot find the user's application data folder");
  return paths::join({base, "zv-emu-launcher", fmt::format("channel-{}.secret", port)});
}

}  // namespace

// Draws 32 random bytes and returns them as 64 hex digits, so that 0x0a becomes "0a". The secret
// is returned only once it is stored, and a new call for the same port draws a new one.
Result<std::string> makeChannelSecret(uint16_t port) {
  auto path = ZV_TRY(channelSecretPath(port));
  unsigned char bytes[32];
  if (!BCRYPT_SUCCESS(
          BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return failf("cannot draw the channel secret");
  }
  std::string secret;
  for (unsigned char b : bytes) secret += fmt::format("{:02x}", b);
  if (auto made = makeFolders(paths::dirName(path), 0700); !made) {
    return fail(wrap(made.error(), "cannot store the channel secret: {}"));
  }
  if (auto written = writeFileAtomic(path, secret, 0600); !written) {
    return fail(wrap(written.error(), "cannot store the channel secret: {}"));
  }
  return secret;
}

// A missing folder, an absent file and a failed read all give an empty string, so the caller must
// treat empty as having no secret.
std::string channelSecret(uint16_t port) {
  auto path = channelSecretPath(port);
  if (!path) return {};
  auto secret = readFile(*path, ReadLimits::regularFile(256));
  return secret ? *secret : std::string();
}

}  // namespace zv::platform
