/*
 * Gives the process its own arguments, starts a program without waiting for it, and ends the
 * process. startDetachedProcess builds the command line as startProcess does, but lets the child
 * inherit the environment unchanged and returns its process id.
 */
#include "platform/self_process.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>

#include "platform/path_check.h"
#include "platform/process.h"
#include "platform/win32/system_error.h"
#include "platform/win32/utf16.h"

namespace zv::platform {

Result<std::vector<std::string>> ownArguments() {
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!list) {
    return fail(win32::systemError("CommandLineToArgvW", "", GetLastError()));
  }
  std::vector<std::string> args;
  // Starts at 1 to leave out the program's name. With no arguments the result is empty.
  for (int i = 1; i < count; ++i) args.push_back(win32::narrow(list[i]));
  // The list and its strings are one allocation, so a single call frees them, after the strings
  // have been converted.
  LocalFree(list);
  return args;
}

Result<int64_t> startDetachedProcess(const std::string& program,
                                     const std::vector<std::string>& args,
                                     const std::string& workDir) {
  for (const auto* text : {&program, &workDir}) {
    if (auto ok = checkPath(*text); !ok) return fail(ok.error());
  }
  // The program's name is read up to its closing quote, without backslash rules.
  std::string line = "\"" + program + "\"";
  if (!args.empty()) line += " " + windowsCommandLine(args);
  std::wstring commandLine = win32::wide(line);
  const std::wstring application = win32::wide(program);
  const std::wstring folder = win32::wide(workDir);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // No handles inherited: the launcher's listening socket stays with the launcher.
  if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      workDir.empty() ? nullptr : folder.c_str(), &startup, &info)) {
    return fail(win32::systemError("CreateProcess", program, GetLastError()));
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  // With the handles closed, nothing reserves this id: Windows may give it to another process once
  // the child has ended.
  return static_cast<int64_t>(info.dwProcessId);
}

void endOwnProcess(int status) {
  // ExitProcess does not pass through the C library's exit, so buffered output is written out
  // first. Destructors of objects still on the stack do not run.
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace zv::platform
