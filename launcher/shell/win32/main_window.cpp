#include "shell/win32/main_window.h"

#include <windowsx.h>

#include <memory>
#include <utility>

#include "platform/win32/utf16.h"
#include "shell/window_edges.h"

namespace zv::shell::win32 {
namespace {

// Kept with the window (GWLP_USERDATA).
struct WindowState {
  const WindowEvents* events = nullptr;
  SIZE minimum{};
  HBRUSH background = nullptr;
};

WindowState* stateOf(HWND hwnd) {
  return reinterpret_cast<WindowState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The resize band's width at the window's density; 0 when the window has a system frame, is
// fixed in size, or fills the screen.
int resizeBand(HWND hwnd) {
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  if ((style & WS_CAPTION) || !(style & WS_THICKFRAME) || IsZoomed(hwnd)) return 0;
  const UINT dpi = GetDpiForWindow(hwnd);
  return MulDiv(kResizeBand, dpi ? dpi : USER_DEFAULT_SCREEN_DPI, USER_DEFAULT_SCREEN_DPI);
}

LRESULT hitTest(HWND hwnd, POINT screen) {
  const int band = resizeBand(hwnd);
  RECT outer;
  if (band == 0 || !GetWindowRect(hwnd, &outer)) return HTCLIENT;
  static constexpr std::pair<WindowEdge, LRESULT> kHits[] = {
      {WindowEdge::TopLeft, HTTOPLEFT},   {WindowEdge::Top, HTTOP},
      {WindowEdge::TopRight, HTTOPRIGHT}, {WindowEdge::Left, HTLEFT},
      {WindowEdge::Right, HTRIGHT},       {WindowEdge::BottomLeft, HTBOTTOMLEFT},
      {WindowEdge::Bottom, HTBOTTOM},     {WindowEdge::BottomRight, HTBOTTOMRIGHT}};
  const WindowEdge edge = resizeEdgeAt(screen.x - outer.left, screen.y - outer.top,
                                       outer.right - outer.left, outer.bottom - outer.top, band);
  for (const auto& [neutral, hit] : kHits) {
    if (neutral == edge) return hit;
  }
  return HTCLIENT;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  WindowState* state = stateOf(hwnd);
  if (!state) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case kRunOnLoop: {
      std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lParam));
      (*fn)();
      return 0;
    }
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // The option is in pixels at 96 DPI; the window may sit on a denser screen.
      const UINT dpi = GetDpiForWindow(hwnd);
      const UINT scale = dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
      info->ptMinTrackSize.x = MulDiv(state->minimum.cx, scale, USER_DEFAULT_SCREEN_DPI);
      info->ptMinTrackSize.y = MulDiv(state->minimum.cy, scale, USER_DEFAULT_SCREEN_DPI);
      return 0;
    }
    case WM_NCHITTEST:
      if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CAPTION) == 0) {
        return hitTest(hwnd, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      }
      break;
    case WM_NCCALCSIZE:
      // Frameless: the client area is the whole window (the page draws its own title bar).
      if (wParam && (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CAPTION) == 0) return 0;
      break;
    case WM_DPICHANGED: {
      // Per-monitor aware: the system suggests the size at the new screen's density.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT rect;
      GetClientRect(hwnd, &rect);
      FillRect(reinterpret_cast<HDC>(wParam), &rect, state->background);
      return 1;
    }
    case WM_SIZE:
      if (state->events && state->events->resized) state->events->resized(viewArea(hwnd));
      return 0;
    case WM_CLOSE:
      if (state->events && state->events->closeRequested) {
        state->events->closeRequested();
        return 0;
      }
      break;
    case WM_NCDESTROY: {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      DeleteObject(state->background);
      delete state;
      break;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool registerClass(HINSTANCE instance) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof(cls);
  cls.style = CS_HREDRAW | CS_VREDRAW;
  cls.lpfnWndProc = windowProc;
  cls.hInstance = instance;
  // Resource 1 of the executable (the launcher's icon); the system's when it has none.
  cls.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  if (!cls.hIcon) cls.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  cls.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), 0));
  cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  cls.lpszClassName = kWindowClass;
  return RegisterClassExW(&cls) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

RECT viewArea(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  const int band = resizeBand(window);
  InflateRect(&client, -band, -band);
  return client;
}

Result<HWND> createMainWindow(const WindowOptions& options, const WindowEvents* events) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!registerClass(instance)) {
    return failf("cannot register the window class: {}",
                 platform::win32::errorText(GetLastError()));
  }
  auto state = std::make_unique<WindowState>();
  state->events = events;
  state->minimum = {options.minWidth, options.minHeight};
  state->background =
      CreateSolidBrush(RGB(options.background.r, options.background.g, options.background.b));

  DWORD style = WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
  if (options.frameless) {
    style |= WS_POPUP;
  } else {
    style |= WS_CAPTION;
  }
  if (options.resizable) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;

  // Sized in pixels at 96 DPI, scaled to the primary screen; centred on its work area.
  const HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : USER_DEFAULT_SCREEN_DPI;
  if (screen) ReleaseDC(nullptr, screen);
  const int width = MulDiv(std::max(options.width, options.minWidth), dpi, USER_DEFAULT_SCREEN_DPI);
  const int height =
      MulDiv(std::max(options.height, options.minHeight), dpi, USER_DEFAULT_SCREEN_DPI);
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = work.left + std::max(0L, (work.right - work.left - width) / 2);
  const int y = work.top + std::max(0L, (work.bottom - work.top - height) / 2);

  WindowState* raw = state.release();
  HWND hwnd =
      CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, platform::win32::wide(options.title).c_str(),
                      style, x, y, width, height, nullptr, nullptr, instance, raw);
  if (!hwnd) {
    // From WM_NCCREATE on the window owns the state and frees it; whether a failed creation
    // got that far is unknown, so the state is left (a launcher that has no window ends).
    const DWORD code = GetLastError();
    return failf("cannot create the window: {}", platform::win32::errorText(code));
  }
  // The frame change takes the frameless client area into effect.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return hwnd;
}

}  // namespace zv::shell::win32
