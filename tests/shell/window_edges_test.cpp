#include "shell/window_edges.h"

#include <gtest/gtest.h>

namespace zv::shell {
namespace {

// A 200 by 100 window with a 6-pixel band: corners reach 12 pixels along each edge.
TEST(WindowEdges, TheBandAlongEachEdgeResizesAndCornersAreEasyToHit) {
  const struct {
    const char* where;
    int x, y;
    WindowEdge edge;
  } cases[] = {
      {"left edge", 0, 50, WindowEdge::Left},
      {"last pixel of the left band", 5, 50, WindowEdge::Left},
      {"first pixel inside", 6, 50, WindowEdge::None},
      {"right edge", 199, 50, WindowEdge::Right},
      {"first pixel of the right band", 194, 50, WindowEdge::Right},
      {"top edge", 100, 0, WindowEdge::Top},
      {"bottom edge", 100, 99, WindowEdge::Bottom},
      {"top-left corner", 0, 0, WindowEdge::TopLeft},
      {"along the top near the left", 11, 2, WindowEdge::TopLeft},
      {"along the top past the corner", 12, 2, WindowEdge::Top},
      {"down the left near the top", 2, 11, WindowEdge::TopLeft},
      {"top-right corner", 199, 0, WindowEdge::TopRight},
      {"bottom-left corner", 1, 99, WindowEdge::BottomLeft},
      {"along the bottom near the right", 194, 99, WindowEdge::BottomRight},
      {"bottom-right corner", 199, 99, WindowEdge::BottomRight},
      {"the middle", 100, 50, WindowEdge::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(resizeEdgeAt(c.x, c.y, 200, 100, kResizeBand), c.edge);
  }
  // A window that fills the screen or keeps its size has no band.
  EXPECT_EQ(resizeEdgeAt(0, 0, 200, 100, 0), WindowEdge::None);
}

}  // namespace
}  // namespace zv::shell
