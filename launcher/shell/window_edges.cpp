/*
 * Sorts a point into a corner, an edge or the inside by comparisons alone. Corners are tested
 * first, since a point in a corner passes an edge test as well.
 */
#include "shell/window_edges.h"

namespace zv::shell {

WindowEdge resizeEdgeAt(int x, int y, int width, int height, int band) {
  if (band <= 0) return WindowEdge::None;
  const int corner = 2 * band;
  const bool left = x < band, right = x >= width - band;
  const bool top = y < band, bottom = y >= height - band;
  const bool nearLeft = x < corner, nearRight = x >= width - corner;
  const bool nearTop = y < corner, nearBottom = y >= height - corner;
  // In an 800 by 600 window with a band of 6, corners reach 12: (10, 3) is TopLeft, while (12, 3)
  // is Top.
  if ((top && nearLeft) || (left && nearTop)) return WindowEdge::TopLeft;
  if ((top && nearRight) || (right && nearTop)) return WindowEdge::TopRight;
  if ((bottom && nearLeft) || (left && nearBottom)) return WindowEdge::BottomLeft;
  if ((bottom && nearRight) || (right && nearBottom)) return WindowEdge::BottomRight;
  if (left) return WindowEdge::Left;
  if (right) return WindowEdge::Right;
  if (top) return WindowEdge::Top;
  if (bottom) return WindowEdge::Bottom;
  return WindowEdge::None;
}

}  // namespace zv::shell
