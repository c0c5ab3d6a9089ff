#include "common/error.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(Error, WrapFormatsAroundTheCauseAndKeepsIt) {
  const Error cause = makeError("permission denied");
  const Error outer = wrap(cause, "failed to overwrite {}: {}", "client.dll");
  EXPECT_EQ(outer.message, "failed to overwrite client.dll: permission denied");
  ASSERT_NE(outer.cause, nullptr);
  EXPECT_EQ(outer.cause->message, "permission denied");
  EXPECT_EQ(fmt::format("{}", outer), outer.message);
}

}  // namespace
}  // namespace zv
