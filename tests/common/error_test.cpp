/*
 * Checks that an error keeps its meaning on the way up through callers. wrap and withCause add
 * text around a failure and keep its kind, and ZV_TRY carries a failure out of the function it
 * stands in. parsed, checked and sumOfChecked form a small chain of steps that shows the latter.
 */
#include "common/error.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

TEST(Error, WrapFormatsAroundTheCauseAndKeepsIt) {
  const Error cause = makeError("permission denied");
  // The last placeholder takes the cause's message, after the given arguments.
  const Error outer = wrap(cause, "failed to overwrite {}: {}", "client.dll");
  EXPECT_EQ(outer.message, "failed to overwrite client.dll: permission denied");
  ASSERT_NE(outer.cause, nullptr);
  EXPECT_EQ(outer.cause->message, "permission denied");
  EXPECT_EQ(fmt::format("{}", outer), outer.message);
}

// Callers decide on the kind of the first failure however many layers wrapped it.
TEST(Error, KindSurvivesEveryWrap) {
  const Error refused =
      makeError("CreateProcess C:\\Games\\740\\Zentrovane.exe: Access is denied. (5)",
                ErrorKind::AccessDenied);
  const Error started = wrap(refused, "failed to start game process: {}");
  const Error told = withCause("Error launching game", started);
  EXPECT_EQ(started.kind, ErrorKind::AccessDenied);
  EXPECT_EQ(told.kind, ErrorKind::AccessDenied);
  // The kind is not read out of the text: a message that mentions 740 or elevation stays
  // Unspecified.
  EXPECT_EQ(wrap(makeError("requires elevation (740)"), "{}").kind, ErrorKind::Unspecified);
}

Result<int> parsed(int value) {
  if (value < 0) return fail(makeError("negative", ErrorKind::AccessDenied));
  return value;
}

Status checked(int value) {
  if (value == 0) return failf("zero");
  return {};
}

// Steps run until the first failure, whose error the caller gets as it was.
Result<int> sumOfChecked(int a, int b) {
  const int first = ZV_TRY(parsed(a));
  ZV_TRY(checked(first));
  return first + ZV_TRY(parsed(b));
}

TEST(Error, TryPassesTheFirstFailureOn) {
  EXPECT_EQ(sumOfChecked(2, 3), 5);
  const auto negative = sumOfChecked(2, -1);
  ASSERT_FALSE(negative);
  EXPECT_EQ(negative.error().message, "negative");
  EXPECT_EQ(negative.error().kind, ErrorKind::AccessDenied);
  // 0 passes parsed but fails checked, so -1 is not reached; "negative" here would mean a later
  // step had run first.
  EXPECT_EQ(sumOfChecked(0, -1).error().message, "zero");
}

}  // namespace
}  // namespace zv
