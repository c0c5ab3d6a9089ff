#pragma once

// Where a frameless window is taken to resize it: it has no border for the system to find, so
// the edges of its own surface say where they are, the same on every system.
namespace zv::shell {

enum class WindowEdge {
  None,
  Left,
  Right,
  Top,
  Bottom,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight
};

// The band's width in pixels at 96 DPI: thin enough to leave the page its look, wide enough to
// catch. A backend scales it to the window's density.
inline constexpr int kResizeBand = 6;

// The edge that the point (`x`, `y`), counted from the window's top-left corner, lies on in a
// window of `width` by `height` with a band `band` wide; None inside it, and for a band of 0 (a
// window that fills the screen or has a fixed size). Corners reach twice the band along each
// edge, so they are not a pixel's aim.
WindowEdge resizeEdgeAt(int x, int y, int width, int height, int band);

}  // namespace zv::shell
