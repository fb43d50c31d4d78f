/*
 * Checks numbering, removal and reset of the pending map, with fixed start numbers so that the
 * expected values are exact.
 */
#include "CDBPendingMap.h"

#include <gtest/gtest.h>

namespace ventrix_api {
namespace {

TEST(PendingMapTest, NumbersCountUpAndSkipZeroWhenTheyWrap) {
  // One below the largest number, so the second Push meets the wrap.
  CDBPendingMap map(0xFFFFFFFE);
  CMD a, b, c;
  EXPECT_EQ(map.Push(&a), 0xFFFFFFFFu);
  EXPECT_EQ(map.Push(&b), 1u);
  EXPECT_EQ(map.Push(&c), 2u);
}

TEST(PendingMapTest, PopGivesEachCallOnceAndNothingForUnknownNumbers) {
  CDBPendingMap map(100);
  CMD a, b;
  const uint32_t first = map.Push(&a);
  const uint32_t second = map.Push(&b);
  // 0 is never handed out, so it finds nothing.
  EXPECT_EQ(map.Pop(0), nullptr);
  EXPECT_EQ(map.Pop(second), &b);
  EXPECT_EQ(map.Pop(second), nullptr);
  EXPECT_EQ(map.Pop(first), &a);
}

TEST(PendingMapTest, ResetForgetsEveryCall) {
  CDBPendingMap map(5);
  CMD a, b;
  const uint32_t first = map.Push(&a);
  map.Push(&b);
  EXPECT_EQ(map.Reset(), 2u);
  EXPECT_EQ(map.Pop(first), nullptr);
  EXPECT_EQ(map.Reset(), 0u);
}

}  // namespace
}  // namespace ventrix_api
