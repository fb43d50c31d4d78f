/*
 * Checks the fixed-size buffer pool through its public calls, with a fresh pool in each test. The
 * tests tell buffers apart by pointer identity and read the used count to see whether a release
 * was accepted. Several drain the pool at the end, because a damaged free list shows up only as a
 * missing, repeated or null buffer on later allocations. The last test does the same after four
 * threads have shared one pool.
 */
#include "CMemoryPool.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

TEST(CMemoryPool, HandsOutTheLastReleasedBufferFirstAndRefusesWhenEmpty) {
  CMemoryPool pool;
  ASSERT_TRUE(pool.CreatePool(2048, 2));
  CMemoryBuffer* first = pool.AllocBuffer();
  CMemoryBuffer* second = pool.AllocBuffer();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->GetDataBuffer() - second->GetDataBuffer(), 2048);  // highest index first
  EXPECT_EQ(pool.AllocBuffer(), nullptr);
  EXPECT_EQ(pool.GetUsedCount(), 2u);

  pool.ReleaseBuffer(first);
  EXPECT_EQ(pool.AllocBuffer(), first);

  // Released in the order first, second, so the free list must give them back in reverse.
  pool.ReleaseBuffer(first);
  pool.ReleaseBuffer(second);
  EXPECT_EQ(pool.AllocBuffer(), second);
  EXPECT_EQ(pool.AllocBuffer(), first);
  EXPECT_EQ(pool.AllocBuffer(), nullptr);
}

TEST(CMemoryPool, ReleasingTheLastAllocatedKeepsTheListsWhole) {
  CMemoryPool pool;
  ASSERT_TRUE(pool.CreatePool(64, 4));
  CMemoryBuffer* a = pool.AllocBuffer();
  CMemoryBuffer* b = pool.AllocBuffer();
  CMemoryBuffer* c = pool.AllocBuffer();
  pool.ReleaseBuffer(b);  // from the middle of the used list
  pool.ReleaseBuffer(c);  // its tail
  CMemoryBuffer* x = pool.AllocBuffer();
  CMemoryBuffer* y = pool.AllocBuffer();
  EXPECT_EQ(x, c);
  EXPECT_EQ(y, b);
  pool.ReleaseBuffer(a);
  pool.ReleaseBuffer(x);
  pool.ReleaseBuffer(y);
  EXPECT_EQ(pool.GetUsedCount(), 0u);

  std::set<CMemoryBuffer*> all;
  // The set merges duplicates, so a buffer handed out twice leaves fewer than 4 entries. A null
  // would count as an entry, hence the separate check for it.
  for (int i = 0; i < 4; ++i) all.insert(pool.AllocBuffer());
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(all.count(nullptr), 0u);
}

TEST(CMemoryPool, IgnoresNullForeignAndRepeatedReleases) {
  CMemoryPool pool, other;
  ASSERT_TRUE(pool.CreatePool(16, 2));
  ASSERT_TRUE(other.CreatePool(16, 2));
  CMemoryBuffer* a = pool.AllocBuffer();
  CMemoryBuffer* b = pool.AllocBuffer();
  pool.ReleaseBuffer(nullptr);
  // A valid buffer, but owned by the other pool: accepting it would lower this pool's count from 2
  // to 1.
  pool.ReleaseBuffer(other.AllocBuffer());
  EXPECT_EQ(pool.GetUsedCount(), 2u);

  pool.ReleaseBuffer(a);
  pool.ReleaseBuffer(a);
  EXPECT_EQ(pool.GetUsedCount(), 1u);
  EXPECT_EQ(pool.AllocBuffer(), a);
  EXPECT_EQ(pool.AllocBuffer(), nullptr);  // b is still out: a was not put on the free list twice
  pool.ReleaseBuffer(b);
  EXPECT_EQ(pool.AllocBuffer(), b);
}

TEST(CMemoryPool, CopyStaysWithinTheCapacity) {
  CMemoryPool pool;
  ASSERT_TRUE(pool.CreatePool(2048, 1));
  CMemoryBuffer* buffer = pool.AllocBuffer();
  // One byte more than the capacity, so the refused 2049-byte copy still has a source of full
  // length.
  std::vector<unsigned char> data(2049, 0xab);

  EXPECT_TRUE(buffer->Copy(data.data(), 0, 2048));
  EXPECT_EQ(buffer->GetDataSize(), 2048u);
  EXPECT_FALSE(buffer->Copy(data.data(), 0, 2049));
  EXPECT_EQ(buffer->GetDataSize(), 2048u);
  // The length alone fits, but 1 + 2048 = 2049 passes the end.
  EXPECT_FALSE(buffer->Copy(data.data(), 1, 2048));

  const unsigned char tail[] = {1, 2, 3};
  // Ends exactly at the capacity, 2045 + 3 = 2048; byte 2044 must keep the 0xab of the first copy.
  EXPECT_TRUE(buffer->Copy(tail, 2045, 3));
  EXPECT_EQ(buffer->GetDataSize(), 3u);  // the length, not offset + length
  EXPECT_EQ(buffer->GetDataBuffer()[2047], 3);
  EXPECT_EQ(buffer->GetDataBuffer()[2044], 0xab);
}

TEST(CMemoryPool, ASecondCreateKeepsTheFirstPool) {
  CMemoryPool pool;
  ASSERT_TRUE(pool.CreatePool(2048, 100));
  // Reports success yet changes nothing; the different size and count show which pool is in force.
  EXPECT_TRUE(pool.CreatePool(4096, 10));
  EXPECT_EQ(pool.GetCount(), 100u);
  EXPECT_EQ(pool.AllocBuffer()->GetCapacity(), 2048u);

  pool.DestroyPool();
  EXPECT_EQ(pool.AllocBuffer(), nullptr);
  ASSERT_TRUE(pool.CreatePool(4096, 10));
  EXPECT_EQ(pool.AllocBuffer()->GetCapacity(), 4096u);
}

TEST(CMemoryPool, ConcurrentAllocationAndReleaseNeverShareABuffer) {
  CMemoryPool pool;
  // Each thread holds at most one buffer, so four of the six at most are out at once.
  ASSERT_TRUE(pool.CreatePool(8, 6));
  std::atomic<bool> shared{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        CMemoryBuffer* buffer = pool.AllocBuffer();
        if (!buffer) continue;
        const unsigned char mark[1] = {static_cast<unsigned char>(t + 1)};
        buffer->Copy(mark, 0, 1);
        // Gives another thread that holds the same buffer a chance to overwrite the mark before it
        // is checked.
        std::this_thread::yield();
        if (buffer->GetDataBuffer()[0] != mark[0]) shared = true;
        pool.ReleaseBuffer(buffer);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(shared);
  EXPECT_EQ(pool.GetUsedCount(), 0u);
  std::set<CMemoryBuffer*> all;
  for (int i = 0; i < 6; ++i) all.insert(pool.AllocBuffer());
  EXPECT_EQ(all.size(), 6u);
  EXPECT_EQ(all.count(nullptr), 0u);
}

}  // namespace
