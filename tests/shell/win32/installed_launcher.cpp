// Drives the launcher an installer laid down, as tests/windows/installer_test needs it:
//
//   installed_launcher first-start EXE   starts EXE as a player would and answers its WebView2
//                                        runtime question "No" (Wine has no runtime)
//   installed_launcher self-update EXE   while EXE runs (held at that question), replaces it by
//                                        a newer release through the launcher's own self-update
//                                        from a server on 127.0.0.1, then answers both the old
//                                        and the restarted launcher "No"
//
// Prints what it checked; status 0 when every check held.
#include <windows.h>
#include <winsock2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "digest/digest.h"
#include "platform/files.h"
#include "platform/self_process.h"
#include "platform/win32/utf16.h"
#include "shell/win32/dialog_answerer.h"
#include "support/fault_server.h"
#include "updater/self_update.h"

namespace {

using zv::platform::win32::wide;

int failures = 0;

void check(bool held, const std::string& what) {
  std::printf("installed_launcher: %s: %s\n", what.c_str(), held ? "ok" : "FAILED");
  if (!held) ++failures;
}

// A run that ended with status 0 after one answered question and no window.
void checkEndedAtTheQuestion(const std::optional<ProcessRun>& run, const std::string& which) {
  check(run.has_value(), which + " ended");
  if (!run) return;
  check(run->exitCode == 0, which + " ended with status 0");
  check(run->dialogsAnswered == 1, which + " asked one question");
}

int firstStart(const std::string& exe) {
  checkEndedAtTheQuestion(runAnswering(L"\"" + wide(exe) + L"\"", IDNO), "first start");
  return failures ? 1 : 0;
}

bool runsFrom(HANDLE process, const std::string& exe) {
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  return QueryFullProcessImageNameW(process, 0, path, &size) &&
         lstrcmpiW(path, wide(exe).c_str()) == 0;
}

int selfUpdate(const std::string& exe) {
  auto original = zv::platform::readFile(exe);
  check(original.has_value(), "the installed launcher is readable");
  if (!original) return 1;
  // A newer release that is still the launcher: its bytes with a marker after them.
  const std::string release = *original + "\nzv-test-release:99.0.0\n";

  // The installed launcher running, as the one that updates itself would be.
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION running{};
  std::wstring command = L"\"" + wide(exe) + L"\"";
  check(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &running),
        "the installed launcher starts");
  if (!running.hProcess) return 1;
  CloseHandle(running.hThread);
  WaitForInputIdle(running.hProcess, 60'000);

  zv::test::FaultServer server;
  server.serve("/files/launcher/launcher_manifest.json",
               R"({"version":"99.0.0","download_url":"/zv-launcher-99.exe","checksum_sha256":")" +
                   zv::digest::hexDigest(zv::digest::Digest::Kind::SHA256, release) +
                   R"(","size":)" + std::to_string(release.size()) + "}");
  server.serve("/zv-launcher-99.exe", release);

  auto options = zv::updater::SelfUpdateOptions::launcher();
  // Trusted on its transport: the server is on this machine.
  options.releaseKey.clear();
  options.runningVersion = "1.0.0";
  options.system.executablePath = [&exe]() -> zv::Result<std::string> { return exe; };
  options.system.arguments = []() -> zv::Result<std::vector<std::string>> {
    return std::vector<std::string>{};
  };
  int64_t restarted = 0;
  options.system.startProcess = [&restarted](const std::string& program,
                                             const std::vector<std::string>& args,
                                             const std::string& workDir) {
    auto pid = zv::platform::startDetachedProcess(program, args, workDir);
    if (pid) restarted = *pid;
    return pid;
  };
  int exitStatus = -1;
  options.system.exitProcess = [&exitStatus](int status) { exitStatus = status; };

  const std::string result = zv::updater::updateLauncherFrom(server.base(), options);
  check(result == "Update initiated", "the update reports \"" + result + "\"");
  check(exitStatus == 0, "the updating launcher is told to end with status 0");

  auto now = zv::platform::readFile(exe);
  check(now && *now == release, "the new release is in the installed launcher's place");
  auto old = zv::platform::readFile(exe + ".old");
  check(old && *old == *original, "the former launcher lies beside it as .old");
  check(!zv::platform::readFile(exe + ".new"), "no .new is left");

  checkEndedAtTheQuestion(answerUntilEnd(running.hProcess, running.dwProcessId, IDNO),
                          "the former launcher");
  CloseHandle(running.hProcess);

  HANDLE started =
      restarted ? OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(restarted)) : nullptr;
  check(started != nullptr, "the new release was started");
  if (started) {
    check(runsFrom(started, exe), "from the installed folder");
    checkEndedAtTheQuestion(answerUntilEnd(started, static_cast<DWORD>(restarted), IDNO),
                            "the new release");
    CloseHandle(started);
  }
  return failures ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: installed_launcher first-start|self-update EXE\n");
    return 2;
  }
  const std::string what = argv[1];
  if (what == "first-start") return firstStart(argv[2]);
  if (what == "self-update") return selfUpdate(argv[2]);
  std::fprintf(stderr, "installed_launcher: unknown step %s\n", argv[1]);
  return 2;
}
