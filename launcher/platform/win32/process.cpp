/*
 * Starts other programs, plainly through CreateProcessW or elevated through ShellExecuteExW, and
 * finds this program's own path. startProcess joins the quoted program and its arguments into one
 * command line and, when there are overrides, has environmentBlock build a complete environment,
 * because a block given to CreateProcessW replaces the inherited one. Neither way of starting
 * waits for the program to finish, so the status tells only whether it started.
 */
#include "platform/process.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <map>
#include <vector>

#include "platform/path_check.h"
#include "platform/win32/system_error.h"
#include "platform/win32/utf16.h"

namespace zv::platform {

using win32::systemError;

// Sockets are not counted against a per-process descriptor limit on Windows.
void raiseOpenFileLimit() {}

namespace {

// This process's environment with `overrides` applied, as CreateProcessW takes it: sorted
// (names compared without letter case), each "name=value" ended by a NUL, then one more NUL.
std::wstring environmentBlock(const EnvironmentOverrides& overrides) {
  // Comparing without letter case gives the required order and also makes an override of "path"
  // replace an inherited "Path" instead of adding a second variable. The spelling that came first
  // stays.
  std::map<std::wstring, std::wstring, bool (*)(const std::wstring&, const std::wstring&)> vars(
      [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
      });
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* p = block; p && *p; p += wcslen(p) + 1) {
    const std::wstring entry(p);
    // Entries like "=C:=C:\dir" keep their leading "=" in the name.
    const size_t eq = entry.find(L'=', 1);
    // For "=C:=C:\dir" the search from position 1 finds the second "=", giving the name "=C:" and
    // the value "C:\dir".
    vars[entry.substr(0, eq)] = eq == std::wstring::npos ? L"" : entry.substr(eq + 1);
  }
  FreeEnvironmentStringsW(block);
  // Applied after the inherited variables so that the overrides win. An empty value stays in the
  // block as "name=".
  for (const auto& [name, value] : overrides) vars[win32::wide(name)] = win32::wide(value);
  std::wstring out;
  for (const auto& [name, value] : vars) {
    out += name + L"=" + value;
    out += L'\0';
  }
  out += L'\0';
  return out;
}

}  // namespace

// Doubles the buffer until the path fits, as executableDir does, but reports a failure with its
// system error instead of an empty string.
Result<std::string> executablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return fail(systemError("GetModuleFileName", "", GetLastError()));
    if (n < buffer.size()) {
      buffer.resize(n);
      return win32::narrow(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

Status startProcess(const std::string& program, const std::vector<std::string>& args,
                    const std::string& workDir, const EnvironmentOverrides& env) {
  for (const auto* text : {&program, &workDir}) {
    if (auto ok = checkPath(*text); !ok) return ok;
  }
  // The program's name is read up to its closing quote, without backslash rules.
  std::string line = "\"" + program + "\"";
  if (!args.empty()) line += " " + windowsCommandLine(args);
  // Must be a writable string, as CreateProcessW may change the command line in place.
  std::wstring commandLine = win32::wide(line);
  const std::wstring application = win32::wide(program);
  const std::wstring folder = win32::wide(workDir);
  std::wstring block;
  if (!env.empty()) block = environmentBlock(env);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // Naming the application separately keeps the system from guessing it out of the command line or
  // searching for it. The flag tells it that the block holds wide characters. With no overrides,
  // null lets the child inherit the environment.
  const BOOL ok = CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                 env.empty() ? 0 : CREATE_UNICODE_ENVIRONMENT,
                                 env.empty() ? nullptr : block.data(),
                                 workDir.empty() ? nullptr : folder.c_str(), &startup, &info);
  if (!ok) return fail(systemError("CreateProcess", program, GetLastError()));
  // Closing the handles does not end the child. It only gives up our means to wait for it.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

// The parameters are passed on as one string, so the caller must have quoted them already.
Status startElevated(const std::string& program, const std::string& parameters,
                     const std::string& workDir) {
  const std::wstring file = win32::wide(program);
  const std::wstring params = win32::wide(parameters);
  const std::wstring folder = win32::wide(workDir);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // The first flag makes the call complete its work before returning, so the thread may end soon
  // after. The second suppresses error boxes, which leaves the returned status as the sign of
  // failure.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = params.c_str();
  info.lpDirectory = workDir.empty() ? nullptr : folder.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) return {};
  const DWORD code = GetLastError();
  if (code == ERROR_SUCCESS) return {};
  return fail(systemError("ShellExecute", program, code));
}

}  // namespace zv::platform
