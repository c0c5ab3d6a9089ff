#pragma once

#include <windows.h>

#include <optional>
#include <string>

// Answers the system dialogs that this thread opens while it lives, by pressing the button
// `id` as soon as each one is activated, as a user would. Counts the dialogs it answered.
class AnswerDialogs {
 public:
  explicit AnswerDialogs(int id);
  ~AnswerDialogs();
  int answered() const;
  // The title of the last dialog answered.
  std::wstring lastTitle() const;

 private:
  HHOOK hook_ = nullptr;
};

struct ProcessRun {
  DWORD exitCode = 0;
  int dialogsAnswered = 0;
  std::wstring lastTitle;
  bool windowShown = false;  // a window of the launcher's own class appeared
};

// Answers the dialog that process `pid` waits in by pressing `id`, and waits for its end; none
// when it did not end within a minute (it is then ended).
std::optional<ProcessRun> answerUntilEnd(HANDLE process, DWORD pid, int id);

// Starts `commandLine`, answers the dialog it waits in by pressing `id`, and waits for its
// end; none when it could not start or did not end within a minute.
std::optional<ProcessRun> runAnswering(std::wstring commandLine, int id);
