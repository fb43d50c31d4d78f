#include "OrvantaUploadWrites.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

namespace kc {
namespace {

using namespace std::chrono_literals;

OrvantaUploadChunks::Chunk ChunkAt(int index) {
  OrvantaUploadChunks::Chunk chunk;
  chunk.data = QByteArray(100, char('a' + index));
  chunk.position = quint64(index) * 100;
  return chunk;
}

// Writes that wait until the test lets `released` of them end, and count themselves.
struct HeldWrites {
  std::mutex mutex;
  std::condition_variable changed;
  int released = 0;
  int begun = 0;
  int underWay = 0;
  int mostUnderWay = 0;
  bool firstFails = false;  // the first write to begin fails once released

  OrvantaUploadWrites::Write write() {
    return [this](const OrvantaUploadChunks::Chunk& chunk) -> std::optional<Error> {
      std::unique_lock lock(mutex);
      const int order = begun++;
      mostUnderWay = std::max(mostUnderWay, ++underWay);
      changed.wait(lock, [&] { return released > order; });
      --underWay;
      if (firstFails && order == 0) return Error{QStringLiteral("ORVANTA"), -980, chunk.fields};
      return std::nullopt;
    };
  }
  void release(int count) {
    {
      std::lock_guard lock(mutex);
      released += count;
    }
    changed.notify_all();
  }
};

TEST(OrvantaUploadWritesTest, KeepsThreeWritesUnderWayAndWaitsForRoomBeyondThem) {
  HeldWrites held;
  OrvantaUploadWrites writes(held.write());
  for (int i = 0; i < OrvantaUploadWrites::kInFlight; ++i) ASSERT_TRUE(writes.start(ChunkAt(i)));
  auto fourth = std::async(std::launch::async, [&] { return writes.start(ChunkAt(3)); });
  EXPECT_EQ(fourth.wait_for(200ms), std::future_status::timeout) << "a fourth write started beside three";

  held.release(1);
  EXPECT_TRUE(fourth.get());
  held.release(3);
  EXPECT_EQ(writes.finish(), std::nullopt);
  EXPECT_EQ(writes.takeWritten(), (std::vector<quint64>{100, 100, 100, 100}));
  EXPECT_LE(held.mostUnderWay, OrvantaUploadWrites::kInFlight);
}

// After a refused write no further write begins: the chunks handed over and still waiting for a
// writer are dropped, and the upload learns of the failure at its next start or at the end, and
// never closes its file as complete. One writer keeps the chunks after the first waiting while it
// fails.
TEST(OrvantaUploadWritesTest, AFailedWriteIsReportedAndNoLaterChunkIsWritten) {
  HeldWrites held;
  held.firstFails = true;
  OrvantaUploadWrites writes(held.write(), 1);
  for (int i = 0; i < OrvantaUploadWrites::kInFlight; ++i) ASSERT_TRUE(writes.start(ChunkAt(i)));
  held.release(1);
  EXPECT_FALSE(writes.start(ChunkAt(3)));
  held.release(OrvantaUploadWrites::kInFlight);
  const std::optional<Error> failure = writes.finish();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, -980);
  EXPECT_FALSE(writes.start(ChunkAt(4)));
  EXPECT_EQ(held.begun, 1) << "a chunk waiting when the write before it failed was written";
  EXPECT_TRUE(writes.takeWritten().empty()) << "writes that ended after the failure count for nothing";
}

}  // namespace
}  // namespace kc
