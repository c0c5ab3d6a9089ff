/*
 * Presses a chosen button in system dialogs so that tests can run unattended. For dialogs of the
 * calling thread, AnswerDialogs installs a hook that reacts when one is activated; for another
 * process, answerUntilEnd enumerates its windows each time it has gone idle. Both paths end in
 * press and share the globals below, which each of them resets at its start, so only one may be in
 * use at a time.
 */
#include "shell/win32/dialog_answerer.h"

#include "shell/win32/main_window.h"

namespace {

// Kept global because the hook and enumeration callbacks are plain functions with no object to
// reach.
int gButton = 0;
int gAnswered = 0;
std::wstring gLastTitle;
bool gWindowShown = false;

std::wstring classOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

std::wstring titleOf(HWND hwnd) {
  wchar_t title[256] = {};
  GetWindowTextW(hwnd, title, 256);
  return title;
}

void press(HWND dialog) {
  gLastTitle = titleOf(dialog);
  ++gAnswered;
  // Posted rather than sent, so the click is handled by the dialog's own message loop after the
  // activation in progress has finished.
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(gButton, BN_CLICKED), 0);
}

LRESULT CALLBACK onCbt(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND hwnd = reinterpret_cast<HWND>(wParam);
    // #32770 is the window class the system gives its dialogs.
    if (classOf(hwnd) == L"#32770") press(hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The top-level windows of process `pid`: dialogs are answered, the launcher's own noted.
BOOL CALLBACK visitWindow(HWND hwnd, LPARAM pid) {
  DWORD owner = 0;
  GetWindowThreadProcessId(hwnd, &owner);
  // TRUE means go on to the next window; FALSE would end the enumeration.
  if (owner != static_cast<DWORD>(pid)) return TRUE;
  const std::wstring cls = classOf(hwnd);
  if (cls == L"#32770" && IsWindowVisible(hwnd)) press(hwnd);
  if (cls == zv::shell::win32::kWindowClass) gWindowShown = true;
  return TRUE;
}

}  // namespace

AnswerDialogs::AnswerDialogs(int id) {
  gButton = id;
  gAnswered = 0;
  gLastTitle.clear();
  // Bound to the current thread, so the object must be created on the thread that will open the
  // dialog, and before it opens.
  hook_ = SetWindowsHookExW(WH_CBT, onCbt, nullptr, GetCurrentThreadId());
}

AnswerDialogs::~AnswerDialogs() {
  if (hook_) UnhookWindowsHookEx(hook_);
}

int AnswerDialogs::answered() const { return gAnswered; }
std::wstring AnswerDialogs::lastTitle() const { return gLastTitle; }

std::optional<ProcessRun> answerUntilEnd(HANDLE process, DWORD pid, int id) {
  gButton = id;
  gAnswered = 0;
  gLastTitle.clear();
  gWindowShown = false;
  std::optional<ProcessRun> run;
  // Each time the process waits for input (its first wait is in the question box), its
  // windows are visited; a minute without an end counts as a hang.
  for (int waits = 0; waits < 20; ++waits) {
    const DWORD idle = WaitForInputIdle(process, 60'000);
    // Tested before the idle result, since a process that has already ended is a normal outcome
    // and not a failed wait.
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) break;
    if (idle != 0) break;
    EnumWindows(visitWindow, static_cast<LPARAM>(pid));
    // Gives the pressed button time to end the process; if it is still running afterwards, the
    // next turn visits its windows again and each further press is counted.
    if (WaitForSingleObject(process, 60'000) == WAIT_OBJECT_0) break;
  }
  // Asked once more because the loop can be left by any of its breaks or by running out of turns.
  if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
    run = ProcessRun{};
    GetExitCodeProcess(process, &run->exitCode);
  } else {
    TerminateProcess(process, 1);
  }
  if (run) {
    run->dialogsAnswered = gAnswered;
    run->lastTitle = gLastTitle;
    run->windowShown = gWindowShown;
  }
  return run;
}

std::optional<ProcessRun> runAnswering(std::wstring commandLine, int id) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, which is why it gets the buffer of a string
  // owned by this function.
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return std::nullopt;
  }
  CloseHandle(info.hThread);
  // The process handle stays open until the exit code has been read.
  auto run = answerUntilEnd(info.hProcess, info.dwProcessId, id);
  CloseHandle(info.hProcess);
  return run;
}
