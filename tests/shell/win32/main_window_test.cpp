// The launcher's window without its web view, read back through Win32 as another program would.
#include <gtest/gtest.h>

#include <string>

#include "shell/win32/main_window.h"

namespace zv::shell::win32 {
namespace {

WindowOptions launcherOptions() {
  WindowOptions options;
  options.title = "ZV Emulator Launcher by Kindred";
  options.width = 1024;
  options.height = 720;
  options.minWidth = 960;
  options.minHeight = 640;
  options.frameless = true;
  options.background = {20, 22, 26, 255};
  return options;
}

struct Window {
  HWND hwnd = nullptr;
  ~Window() {
    if (hwnd) DestroyWindow(hwnd);
  }
};

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = createMainWindow(launcherOptions(), &events_);
    // Wine without a display driver (no X server) makes no windows at all.
    if (!made) GTEST_SKIP() << made.error().message;
    window_.hwnd = *made;
  }
  WindowEvents events_;
  Window window_;
};

TEST_F(MainWindow, ClassTitleAndFrame) {
  wchar_t text[128] = {};
  GetClassNameW(window_.hwnd, text, 128);
  EXPECT_STREQ(text, kWindowClass);
  GetWindowTextW(window_.hwnd, text, 128);
  EXPECT_STREQ(text, L"ZV Emulator Launcher by Kindred");

  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_.hwnd, GWL_STYLE));
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_EQ(style & WS_CAPTION, 0u) << "a frameless window has no system title bar";
  EXPECT_TRUE(style & WS_THICKFRAME) << "resizable";
  EXPECT_TRUE(style & WS_MINIMIZEBOX) << "the page's minimise button and the taskbar need it";
  EXPECT_FALSE(IsWindowVisible(window_.hwnd)) << "shown by the shell once its view is on the way";

  // No border: the client area is the whole window.
  RECT outer, client;
  GetWindowRect(window_.hwnd, &outer);
  GetClientRect(window_.hwnd, &client);
  EXPECT_EQ(client.right - client.left, outer.right - outer.left);
  EXPECT_EQ(client.bottom - client.top, outer.bottom - outer.top);
}

TEST_F(MainWindow, SizesFollowTheOptionsAtTheScreensDensity) {
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  RECT outer;
  GetWindowRect(window_.hwnd, &outer);
  EXPECT_EQ(outer.right - outer.left, MulDiv(1024, dpi, 96));
  EXPECT_EQ(outer.bottom - outer.top, MulDiv(720, dpi, 96));

  MINMAXINFO info{};
  SendMessageW(window_.hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  const UINT windowDpi = GetDpiForWindow(window_.hwnd) ? GetDpiForWindow(window_.hwnd) : 96;
  EXPECT_EQ(info.ptMinTrackSize.x, MulDiv(960, windowDpi, 96));
  EXPECT_EQ(info.ptMinTrackSize.y, MulDiv(640, windowDpi, 96));

  // The system holds the window to its minimum.
  SetWindowPos(window_.hwnd, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER);
  GetWindowRect(window_.hwnd, &outer);
  EXPECT_EQ(outer.right - outer.left, info.ptMinTrackSize.x);
  EXPECT_EQ(outer.bottom - outer.top, info.ptMinTrackSize.y);
}

TEST_F(MainWindow, CarriesTheExecutablesIcon) {
  // This suite links the launcher's own icon resource, as the launcher does.
  const HICON own = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(window_.hwnd, GCLP_HICON)), own);
  EXPECT_NE(GetClassLongPtrW(window_.hwnd, GCLP_HICONSM), 0);
}

TEST_F(MainWindow, PaintsTheBackgroundColourBeforeThePage) {
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  ReleaseDC(nullptr, screen);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  SendMessageW(window_.hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
  EXPECT_EQ(GetPixel(memory, 4, 4), RGB(20, 22, 26));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

TEST_F(MainWindow, ClosingAsksTheOwnerInsteadOfDestroying) {
  int closes = 0;
  events_.closeRequested = [&] { ++closes; };
  SendMessageW(window_.hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(IsWindow(window_.hwnd));
}

}  // namespace
}  // namespace zv::shell::win32
