// The system's dialogs as the shell shows them, answered as a user would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/win32/dialog_answerer.h"
#include "shell/win32/native_dialogs.h"

namespace zv::shell::win32 {
namespace {

// For each row, shows a message box, lets AnswerDialogs press one button, and expects the label
// that the caller gave for that button. An empty button list yields a box answered with OK.
TEST(NativeDialogs, MessageBoxAnswersWithThePagesLabels) {
  struct Case {
    std::vector<std::string> buttons;
    std::string cancel;
    int pressed;
    std::string answer;
  };
  const Case cases[] = {
      {{}, "", IDOK, "OK"},
      {{"Yes", "No"}, "", IDNO, "No"},
      {{"Yes", "No"}, "", IDYES, "Yes"},
      {{"yes", "no"}, "", IDYES, "yes"},  // the caller's own spelling comes back
      {{"OK", "Cancel"}, "Cancel", IDCANCEL, "Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    MessageDialog dialog;
    dialog.kind = DialogKind::Question;
    dialog.title = "Dialog under test";
    dialog.message = "Go on?";
    dialog.buttons = c.buttons;
    dialog.cancelButton = c.cancel;
    // Must exist before the box is shown, because showMessageBox does not return until a button is
    // pressed. A new one per row also starts the count from zero.
    AnswerDialogs answer(c.pressed);
    const auto chosen = showMessageBox(nullptr, dialog);
    ASSERT_TRUE(chosen) << chosen.error().message;
    EXPECT_EQ(*chosen, c.answer);
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_EQ(answer.lastTitle(), L"Dialog under test");
  }
}

TEST(NativeDialogs, ButtonsTheSystemBoxLacksAreRefusedWithoutShowing) {
  MessageDialog dialog;
  dialog.title = "Dialog under test";
  dialog.buttons = {"Repair", "Later"};
  // Present although no dialog is expected: should one appear, it would be answered and counted
  // instead of blocking the test.
  AnswerDialogs answer(IDOK);
  const auto chosen = showMessageBox(nullptr, dialog);
  ASSERT_FALSE(chosen);
  // The message has to name the label that could not be matched.
  EXPECT_NE(chosen.error().message.find("Repair"), std::string::npos);
  EXPECT_EQ(answer.answered(), 0);
}

TEST(NativeDialogs, CancelledPickersAnswerEmpty) {
  // The pickers rely on COM, which has to be initialised on this thread first; the call at the end
  // balances it.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "folder" : "file");
    AnswerDialogs answer(IDCANCEL);
    const auto chosen =
        pickPath(nullptr, "Select the game folder", {{"Programs", {"*.exe"}}}, folder);
    ASSERT_TRUE(chosen) << chosen.error().message;
    // Cancelling counts as success with an empty path, so callers have to test for the empty
    // string and not for an error.
    EXPECT_EQ(*chosen, "");
    EXPECT_EQ(answer.answered(), 1);
  }
  CoUninitialize();
}

}  // namespace
}  // namespace zv::shell::win32
