/*
 * Puts questions to the user through the system's own dialogs: a message box whose answer is one
 * of the caller's button labels, and a file or folder picker whose answer is a path. For a message
 * box the labels select one of the system's fixed button rows, and the id that comes back is
 * turned into the caller's label again. The picker is created, set up, shown and released within
 * one call. Both functions block until the user is done, report failures as error results and keep
 * nothing between calls.
 */
#include "shell/win32/native_dialogs.h"

#include <windows.h>

#include <shobjidl.h>

#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/text.h"
#include "platform/win32/utf16.h"

namespace zv::shell::win32 {
namespace {

using platform::win32::narrow;
using platform::win32::wide;

struct ButtonSet {
  UINT style;
  std::vector<std::string> labels;
};

// The message box's own button rows; their labels are the answers.
const std::array<ButtonSet, 5> kButtonSets = {{
    {MB_OK, {"OK"}},
    {MB_OKCANCEL, {"OK", "Cancel"}},
    {MB_YESNO, {"Yes", "No"}},
    {MB_YESNOCANCEL, {"Yes", "No", "Cancel"}},
    {MB_RETRYCANCEL, {"Retry", "Cancel"}},
}};

constexpr std::pair<int, std::string_view> kAnswers[] = {
    {IDOK, "OK"}, {IDCANCEL, "Cancel"}, {IDYES, "Yes"}, {IDNO, "No"}, {IDRETRY, "Retry"}};

UINT iconOf(DialogKind kind) {
  switch (kind) {
    case DialogKind::Info:
      return MB_ICONINFORMATION;
    case DialogKind::Warning:
      return MB_ICONWARNING;
    case DialogKind::Error:
      return MB_ICONERROR;
    case DialogKind::Question:
      return MB_ICONQUESTION;
  }
  return 0;
}

}  // namespace

Result<std::string> showMessageBox(HWND owner, const MessageDialog& dialog) {
  const std::vector<std::string> labels =
      dialog.buttons.empty() ? std::vector<std::string>{"OK"} : dialog.buttons;
  // The labels must match a whole row in its order, ASCII case aside: {"yes", "NO"} finds
  // MB_YESNO, while {"No", "Yes"} finds nothing and the call fails before a box is shown.
  const auto set = std::ranges::find_if(kButtonSets, [&](const ButtonSet& s) {
    return std::ranges::equal(s.labels, labels, {}, toLowerAscii, toLowerAscii);
  });
  if (set == kButtonSets.end()) {
    return failf("the system's message box has no buttons {}", fmt::join(labels, ", "));
  }
  UINT style = set->style | iconOf(dialog.kind) | MB_SETFOREGROUND;
  // The label's position picks the flag: "No" in {"Yes", "No"} is at 1, so MB_DEFBUTTON2. A
  // matched row has at most three labels, which keeps the index inside kDefaults. Without a match
  // the system preselects the first button.
  const auto at = std::ranges::find(labels, dialog.defaultButton);
  static constexpr UINT kDefaults[] = {MB_DEFBUTTON1, MB_DEFBUTTON2, MB_DEFBUTTON3};
  if (at != labels.end()) style |= kDefaults[at - labels.begin()];
  const int id = MessageBoxW(owner, wide(dialog.message).c_str(), wide(dialog.title).c_str(),
                             style | (owner ? MB_APPLMODAL : MB_TASKMODAL));
  if (id == 0)
    return failf("the message box failed: {}", platform::win32::errorText(GetLastError()));
  for (const auto& [answerId, name] : kAnswers) {
    if (answerId != id) continue;
    // The page's own spelling of the label.
    for (const std::string& label : labels) {
      if (toLowerAscii(label) == toLowerAscii(name)) return label;
    }
  }
  if (!dialog.cancelButton.empty()) return dialog.cancelButton;
  return failf("the dialog was closed without an answer");
}

Result<std::string> pickPath(HWND owner, const std::string& title,
                             const std::vector<FileFilter>& filters, bool folder) {
  IFileOpenDialog* picker = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, reinterpret_cast<void**>(&picker));
  if (FAILED(hr)) return failf("the file dialog cannot open: {}", platform::win32::errorText(hr));
  FILEOPENDIALOGOPTIONS options = 0;
  // The picker's preset options are read first so that the new flags add to them instead of
  // replacing them.
  picker->GetOptions(&options);
  options |=
      FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | (folder ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST);
  picker->SetOptions(options);
  picker->SetTitle(wide(title).c_str());
  // Names and pattern lists ("*.exe;*.bat") live until the dialog has closed.
  std::vector<std::wstring> texts;
  std::vector<COMDLG_FILTERSPEC> specs;
  // The specs hold raw pointers into these strings. Two filters need four strings; growing past
  // the reserved space would move them and leave earlier pointers dangling.
  texts.reserve(filters.size() * 2);
  for (const FileFilter& f : filters) {
    texts.push_back(wide(f.name));
    texts.push_back(wide(fmt::format("{}", fmt::join(f.patterns, ";"))));
    specs.push_back({texts[texts.size() - 2].c_str(), texts.back().c_str()});
  }
  if (!folder && !specs.empty())
    picker->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());

  std::string chosen;
  hr = picker->Show(owner);
  if (SUCCEEDED(hr)) {
    IShellItem* item = nullptr;
    if (SUCCEEDED(picker->GetResult(&item))) {
      PWSTR path = nullptr;
      if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        chosen = narrow(path);
        CoTaskMemFree(path);
      }
      item->Release();
    }
  }
  picker->Release();
  // Cancelling makes Show fail with this one code. It is let through, so `chosen`, still empty, is
  // returned as a success.
  if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
    return failf("the file dialog failed: {}", platform::win32::errorText(hr));
  }
  return chosen;
}

}  // namespace zv::shell::win32
