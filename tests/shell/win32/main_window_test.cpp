// The launcher's window without its web view, read back through Win32 as another program would.
#include <gtest/gtest.h>

#include <string>

#include "shell/win32/main_window.h"

namespace zv::shell::win32 {
namespace {

// The common starting point of these tests; the literal sizes and colour they expect come from
// here.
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
    // The handle stays null when SetUp skipped, and there is then nothing to destroy.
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
  // Declared before window_ and so destroyed after it: the window was given this object's address,
  // and messages that arrive during DestroyWindow must still find it alive.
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
  // WS_CAPTION is made of two bits, so comparing with zero rules out both, where a plain truth
  // test would not tell which part is set.
  EXPECT_EQ(style & WS_CAPTION, 0u) << "a frameless window has no system title bar";
  EXPECT_TRUE(style & WS_THICKFRAME) << "resizable";
  EXPECT_TRUE(style & WS_MINIMIZEBOX) << "the page's minimise button and the taskbar need it";
  EXPECT_FALSE(IsWindowVisible(window_.hwnd)) << "shown by the shell once its view is on the way";

  // No border: the client area is the whole window.
  RECT outer, client;
  GetWindowRect(window_.hwnd, &outer);
  GetClientRect(window_.hwnd, &client);
  // GetWindowRect answers in screen coordinates and GetClientRect from the origin 0,0, so only
  // widths and heights can be compared.
  EXPECT_EQ(client.right - client.left, outer.right - outer.left);
  EXPECT_EQ(client.bottom - client.top, outer.bottom - outer.top);
}

TEST_F(MainWindow, SizesFollowTheOptionsAtTheScreensDensity) {
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  RECT outer;
  GetWindowRect(window_.hwnd, &outer);
  // Option sizes are in units of 96 DPI: at 144 DPI a width of 1024 becomes 1024 * 144 / 96 = 1536
  // pixels.
  EXPECT_EQ(outer.right - outer.left, MulDiv(1024, dpi, 96));
  EXPECT_EQ(outer.bottom - outer.top, MulDiv(720, dpi, 96));

  // Starts zeroed, so the minimum sizes read below are what the window itself filled in.
  MINMAXINFO info{};
  SendMessageW(window_.hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  // Falls back to 96 when the system reports no density for the window. The minimum is scaled by
  // the window's density, while the first size above is checked against the screen's.
  const UINT windowDpi = GetDpiForWindow(window_.hwnd) ? GetDpiForWindow(window_.hwnd) : 96;
  EXPECT_EQ(info.ptMinTrackSize.x, MulDiv(960, windowDpi, 96));
  EXPECT_EQ(info.ptMinTrackSize.y, MulDiv(640, windowDpi, 96));

  // The system holds the window to its minimum.
  SetWindowPos(window_.hwnd, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER);
  GetWindowRect(window_.hwnd, &outer);
  // The 200 by 100 asked for is below the minimum, so the window must end up at exactly the
  // minimum, 960 by 640 at 96 DPI.
  EXPECT_EQ(outer.right - outer.left, info.ptMinTrackSize.x);
  EXPECT_EQ(outer.bottom - outer.top, info.ptMinTrackSize.y);
}

TEST_F(MainWindow, CarriesTheExecutablesIcon) {
  // This suite links the launcher's own icon resource, as the launcher does.
  const HICON own = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  ASSERT_NE(own, nullptr);
  // LoadIconW hands out a shared icon, so loading the same resource again gives the same handle
  // and the two can be compared directly. For the small icon only its presence is checked.
  EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrW(window_.hwnd, GCLP_HICON)), own);
  EXPECT_NE(GetClassLongPtrW(window_.hwnd, GCLP_HICONSM), 0);
}

TEST_F(MainWindow, PaintsTheBackgroundColourBeforeThePage) {
  const HDC screen = GetDC(nullptr);
  // Painting goes to a bitmap in memory, so the colour can be read back although the window is
  // never shown.
  const HDC memory = CreateCompatibleDC(screen);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  ReleaseDC(nullptr, screen);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  SendMessageW(window_.hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(memory), 0);
  EXPECT_EQ(GetPixel(memory, 4, 4), RGB(20, 22, 26));
  // A bitmap cannot be deleted properly while it is selected into a device context, so the former
  // one goes back in first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

TEST_F(MainWindow, ClosingAsksTheOwnerInsteadOfDestroying) {
  int closes = 0;
  // Set after the window was made and still expected to take effect: the window keeps a pointer to
  // events_ and looks the handler up when the message comes.
  events_.closeRequested = [&] { ++closes; };
  SendMessageW(window_.hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(closes, 1);
  // The default handling of WM_CLOSE would have destroyed the window; here that decision stays
  // with the owner.
  EXPECT_TRUE(IsWindow(window_.hwnd));
}

// The page covers the client area and draws its own header, so the window finds its edges
// itself: the system resizes it from there, and the view leaves that band free.
TEST_F(MainWindow, EdgesResizeTheFramelessWindow) {
  // Hit tests take screen coordinates, so every point below is derived from the window's screen
  // rectangle.
  RECT outer;
  GetWindowRect(window_.hwnd, &outer);
  const LONG midX = (outer.left + outer.right) / 2;
  const LONG midY = (outer.top + outer.bottom) / 2;
  // The right and bottom of a rectangle lie just outside it, so the last pixel is right - 1. A six
  // pixel band on the left covers left to left + 5, and on the right it covers right - 6 to right
  // - 1; that is why right - 6 on the bottom row already counts as the corner.
  const struct {
    const char* where;
    POINT at;
    LRESULT hit;
  } cases[] = {
      {"left edge", {outer.left, midY}, HTLEFT},
      // The band is as wide as on Linux: six pixels at 96 DPI.
      {"the left band's last pixel", {outer.left + 5, midY}, HTLEFT},
      {"right edge", {outer.right - 1, midY}, HTRIGHT},
      {"top edge", {midX, outer.top}, HTTOP},
      {"bottom edge", {midX, outer.bottom - 1}, HTBOTTOM},
      {"top-left corner", {outer.left, outer.top}, HTTOPLEFT},
      {"top-right corner", {outer.right - 1, outer.top + 1}, HTTOPRIGHT},
      {"bottom-left corner", {outer.left + 1, outer.bottom - 1}, HTBOTTOMLEFT},
      {"bottom-right corner", {outer.right - 1, outer.bottom - 1}, HTBOTTOMRIGHT},
      {"along the bottom edge near its corner", {outer.right - 6, outer.bottom - 1}, HTBOTTOMRIGHT},
      {"the page's header", {midX, outer.top + 20}, HTCLIENT},
      {"the middle", {midX, midY}, HTCLIENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(SendMessageW(window_.hwnd, WM_NCHITTEST, 0, MAKELPARAM(c.at.x, c.at.y)), c.hit);
  }

  // viewArea is in client coordinates. As the client area is the whole window, adding the window's
  // left and top turns its corner into the screen point tested at the end.
  RECT client, view = viewArea(window_.hwnd);
  GetClientRect(window_.hwnd, &client);
  // Strict on all four sides: a view touching any edge would cover the band there and take the
  // pointer from it.
  EXPECT_GT(view.left, client.left);
  EXPECT_GT(view.top, client.top);
  EXPECT_LT(view.right, client.right);
  EXPECT_LT(view.bottom, client.bottom);
  // The view's corner is out of the band: the pointer there is the page's.
  EXPECT_EQ(SendMessageW(window_.hwnd, WM_NCHITTEST, 0,
                         MAKELPARAM(outer.left + view.left, outer.top + view.top)),
            HTCLIENT);
}

TEST_F(MainWindow, AMaximisedWindowHasNoResizeEdges) {
  ShowWindow(window_.hwnd, SW_MAXIMIZE);
  // A display that ignores the request leaves an ordinary window with its edges, which would fail
  // the checks for the wrong reason.
  if (!IsZoomed(window_.hwnd)) GTEST_SKIP() << "this display does not maximise windows";
  // viewArea has to be asked after maximising, since its answer changes with that state: the view
  // now fills the client area.
  RECT outer, client, view = viewArea(window_.hwnd);
  GetWindowRect(window_.hwnd, &outer);
  GetClientRect(window_.hwnd, &client);
  EXPECT_TRUE(EqualRect(&view, &client));
  // One pixel in from the left edge would be HTLEFT in the normal state.
  EXPECT_EQ(SendMessageW(window_.hwnd, WM_NCHITTEST, 0,
                         MAKELPARAM(outer.left + 1, (outer.top + outer.bottom) / 2)),
            HTCLIENT);
}

// Stands outside the fixture because resizing must be switched off before the window is created.
TEST(MainWindowFixed, AFixedSizeWindowHasNoResizeEdges) {
  WindowOptions options = launcherOptions();
  options.resizable = false;
  WindowEvents events;
  auto made = createMainWindow(options, &events);
  if (!made) GTEST_SKIP() << made.error().message;
  // Takes over the handle at once, and is declared after events so that the window goes first.
  Window window{*made};
  RECT outer, client, view = viewArea(window.hwnd);
  GetWindowRect(window.hwnd, &outer);
  GetClientRect(window.hwnd, &client);
  EXPECT_TRUE(EqualRect(&view, &client));
  // The top-left pixel is the strictest choice, as two bands would meet there on a resizable
  // window.
  EXPECT_EQ(SendMessageW(window.hwnd, WM_NCHITTEST, 0, MAKELPARAM(outer.left, outer.top)),
            HTCLIENT);
}

}  // namespace
}  // namespace zv::shell::win32
