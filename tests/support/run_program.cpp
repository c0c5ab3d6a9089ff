/*
 * Starts a child process with its two output streams on pipes and collects both, once through
 * Win32 and once through posix_spawn. Both versions keep one order: make the pipes, start the
 * child, close the parent's write ends, drain the pipes, then wait for the exit. Draining comes
 * before the wait because a child blocked on a full pipe cannot exit. When a pipe cannot be made
 * or the child does not start, the status stays at its default.
 */
#include "support/run_program.h"

#include <cerrno>
#include <thread>

#ifdef _WIN32
#include <windows.h>

#include "platform/process.h"
#include "platform/win32/utf16.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace zv::test {

#ifdef _WIN32

namespace {

// Takes over `pipe` and closes it, so the caller must not.
std::string drain(HANDLE pipe) {
  std::string data;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) data.append(buf, n);
  CloseHandle(pipe);
  std::string lines;
  for (size_t i = 0; i < data.size(); ++i) {
    // Drops a CR only before an LF: "a\r\nb" becomes "a\nb", while "a\rb" keeps its CR. Working on
    // the whole data also catches a pair split between two reads.
    if (!(data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')) lines += data[i];
  }
  return lines;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args) {
  ProgramRun run;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return run;
  if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    CloseHandle(outRead);
    CloseHandle(outWrite);
    return run;
  }
  // Only the child's ends are inherited, or the reads below never see the end of the pipes.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  // CreateProcessW may write into the command line, so it gets a mutable buffer.
  std::wstring line = platform::win32::wide(platform::windowsCommandLine(argv));
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(platform::win32::wide(program).c_str(), line.data(), nullptr,
                                      nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  // Closed whether or not the child started: after a failed start no writer is left, and both
  // drains return empty.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  CloseHandle(nothing);
  // Both pipes are read at the same time, since a child stuck writing to one would never finish
  // the other.
  std::thread errReader([&] { run.err = drain(errRead); });
  run.out = drain(outRead);
  errReader.join();
  if (!started) return run;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process.hProcess, &code)) run.status = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

#else

namespace {

std::string drain(int fd) {
  std::string data;
  char buf[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return data;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args) {
  ProgramRun run;
  int out[2], err[2];
  // The flag closes the original descriptors when the child executes; the copies made by dup2
  // below do not carry it and stay open as its output streams.
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // There is no PATH search here, so `program` must be a path. A failure comes back as the return
  // value.
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  std::thread errReader([&] { run.err = drain(err[0]); });
  run.out = drain(out[0]);
  errReader.join();
  if (spawned != 0) return run;
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  // An exit with code 3 gives 3; a child ended by a signal gives -1.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

#endif

}  // namespace zv::test
