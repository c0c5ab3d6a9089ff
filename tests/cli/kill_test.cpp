// A patch run killed while it writes a file by delta, then run again: the game folder ends with
// the game files and their backups, nothing else. The companion is a real process against a
// real server; the kill lands when the delta's temporary appears, so every run is the same.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/pidfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "bspatch/patch_builder.h"
#include "config/json_forms.h"
#include "patcher/md5.h"
#include "platform/stale_temps.h"
#include "support/fault_server.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

extern char** environ;

namespace zv {
namespace {

namespace fs = std::filesystem;
using test::readAll;
using test::TempDir;
using test::writeAll;

constexpr size_t kArchiveSize = size_t{12} << 20;

// Bytes as a compressed archive has them: no pattern bzip2 or bsdiff could use.
std::string incompressible(size_t size, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string out(size, '\0');
  for (size_t i = 0; i + 8 <= size; i += 8) {
    const uint64_t word = random();
    std::memcpy(out.data() + i, &word, 8);
  }
  return out;
}

// A delta that rebuilds `made` from `old`: half of it from differences to the old bytes, half as
// new bytes, both as incompressible as the archives themselves.
std::string deltaBetween(const std::string& old, const std::string& made) {
  const size_t half = made.size() / 2;
  zv::testing::Bytes diff(half);
  for (size_t i = 0; i < half; ++i) diff[i] = static_cast<uint8_t>(made[i] - old[i]);
  const zv::testing::Bytes extra(made.begin() + static_cast<std::ptrdiff_t>(half), made.end());
  const auto patch = zv::testing::makePatch(
      zv::testing::controlOf(
          {{static_cast<int64_t>(half), static_cast<int64_t>(made.size() - half), 0}}),
      diff, extra, static_cast<int64_t>(made.size()));
  return {patch.begin(), patch.end()};
}

// The companion started with `args`, its output going to `out`; its process id.
pid_t startCli(const std::vector<std::string>& args, const std::string& out) {
  std::vector<std::string> argv = {ZV_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int err = posix_spawn(&pid, ZV_CLI_PATH, &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return err == 0 ? pid : -1;
}

// Waits until `pid` creates in `folder` a temporary for the file `target`, and kills it there
// and then. Returns the temporary's name, or "" when the process ended before making one.
std::string killWhenTemporaryAppears(pid_t pid, int inotify, const std::string& target) {
  const int exited = pidfd_open(pid, 0);
  if (exited < 0) return "";
  std::string seen;
  alignas(inotify_event) char buffer[4096];
  while (seen.empty()) {
    pollfd watch[] = {{inotify, POLLIN, 0}, {exited, POLLIN, 0}};
    if (::poll(watch, 2, -1) < 0) continue;
    if (watch[0].revents & POLLIN) {
      const ssize_t n = ::read(inotify, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = event->len ? event->name : "";
        const auto temp = platform::parseTempName(name);
        if (temp && temp->target == target && temp->pid == static_cast<uint64_t>(pid)) {
          ::kill(pid, SIGKILL);
          seen = name;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    } else if (watch[1].revents & POLLIN) {
      break;
    }
  }
  ::close(exited);
  return seen;
}

std::vector<std::string> filesBelow(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_directory()) out.push_back(fs::relative(e.path(), dir).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CliKilled, DuringADeltaLeavesNothingTheNextRunDoesNotRemove) {
  const std::string oldArchive = incompressible(kArchiveSize, 1);
  const std::string newArchive = incompressible(kArchiveSize, 2);
  const std::string client = incompressible(300000, 3);
  test::FaultServer server;
  GameManifest manifest;
  manifest.Version = "2";
  manifest.Files = std::vector<ManifestFile>{
      {"bin/client.exe", patcher::CalculateBytesMD5(client), int64_t(client.size()), "", "", 0},
      {"data/textures.pak", patcher::CalculateBytesMD5(newArchive), int64_t(kArchiveSize), "", "",
       0}};
  server.serve("/files/client/client_manifest.json", json::encode(manifest));
  server.serve("/files/client/data/textures.pak.bsdiff", deltaBetween(oldArchive, newArchive));
  TempDir game;
  TempDir work;
  writeAll(game / "bin/client.exe", client);
  writeAll(game / "data/textures.pak", oldArchive);
  const std::vector<std::string> args = {"patch",    "--json",   "--game-dir",
                                         game.str(), "--domain", server.base()};

  const int inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(inotify, 0);
  ASSERT_GE(inotify_add_watch(inotify, (game / "data").c_str(), IN_CREATE), 0);
  const pid_t killed = startCli(args, work / "killed.out");
  ASSERT_GT(killed, 0);
  const std::string temp = killWhenTemporaryAppears(killed, inotify, "textures.pak");
  ::close(inotify);
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_FALSE(temp.empty()) << "the run ended before it wrote the delta's result:\n"
                             << readAll(work / "killed.out");
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  // Killed part-way: the temporary stays, the game file is as it was.
  ASSERT_TRUE(fs::exists(game.path() / "data" / temp));
  EXPECT_EQ(readAll(game / "data/textures.pak"), oldArchive);

  const test::ProgramRun next = test::runProgram(ZV_CLI_PATH, args);
  EXPECT_EQ(next.status, 0) << next.out << next.err;
  EXPECT_NE(next.out.find("Game patched successfully! Ready to play."), std::string::npos)
      << next.out;
  EXPECT_NE(next.err.find(" Removed temporary file " + (game / ("data/" + temp)) +
                          " left by process " + std::to_string(killed) + ", which no longer runs"),
            std::string::npos)
      << next.err;
  EXPECT_EQ(readAll(game / "data/textures.pak"), newArchive);
  EXPECT_EQ(readAll(game / "data/textures.pak.v2.bak"), oldArchive);
  EXPECT_EQ(filesBelow(game.path()),
            (std::vector<std::string>{"bin/client.exe", "data/textures.pak",
                                      "data/textures.pak.bak", "data/textures.pak.v2.bak"}));
}

}  // namespace
}  // namespace zv
