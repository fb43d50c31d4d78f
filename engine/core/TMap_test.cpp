// The engine's map of owned values: what it frees, and when.
#include "TMap.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the values alive.
struct Counted {
  explicit Counted(int& alive) : alive(alive) { ++alive; }
  ~Counted() { --alive; }
  // A reference, so the counter must outlive the map whose values lower it.
  int& alive;
};

TEST(TMapTest, ReplacingFreesTheOldValueUnlessItIsTheSameOne) {
  int alive = 0;
  TMap<unsigned int, Counted> map;
  EXPECT_EQ(map.Insert(1, std::make_unique<Counted>(alive)), 0);
  EXPECT_EQ(map.Insert(1, std::make_unique<Counted>(alive)), -1);
  // Two were made; the replaced one is gone.
  EXPECT_EQ(alive, 1);

  Counted* kept = nullptr;
  ASSERT_EQ(map.Select(1, kept), 0);
  // A second owner for a pointer the map already holds: Insert must release it, or the argument's
  // destructor would free the stored value.
  EXPECT_EQ(map.Insert(1, std::unique_ptr<Counted>(kept)), -1);
  EXPECT_EQ(alive, 1);
  Counted* again = nullptr;
  ASSERT_EQ(map.Select(1, again), 0);
  EXPECT_EQ(again, kept);

  EXPECT_EQ(map.Delete(1), 0);
  EXPECT_EQ(map.Delete(1), -1);
  EXPECT_EQ(alive, 0);
}

TEST(TMapTest, ClearFreesEveryValueAndTakeHandsOneOver) {
  int alive = 0;
  TMap<unsigned int, Counted> map;
  for (unsigned int key = 1; key <= 3; ++key) map.Insert(key, std::make_unique<Counted>(alive));
  std::unique_ptr<Counted> taken = map.Take(2);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(map.Take(2), nullptr);
  EXPECT_FALSE(map.Apply(2, [](Counted&) {}));
  map.Clear();
  EXPECT_EQ(map.GetSize(), 0u);
  // Three were made, Clear freed two, and the taken one still lives in this test.
  EXPECT_EQ(alive, 1);
}

}  // namespace
