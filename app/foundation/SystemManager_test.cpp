/*
 * Checks the disk-room rule on made-up sizes, then compares the system figures with direct system
 * calls. The second test reads the live machine, so it allows for change between two readings.
 */
#include "SystemManager.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <limits>

namespace kc {
namespace {

constexpr quint64 kMiB = 1024 * 1024;

TEST(SystemManagerTest, DiskHasRoomOnlyWithMoreThanTheMarginToSpare) {
  struct Case {
    quint64 size;
    quint64 freeSize;
    bool room;
  };
  // With kMax as both sizes, size + margin would wrap around to 104857599, and a plain comparison
  // with the free size would report room.
  constexpr quint64 kMax = std::numeric_limits<quint64>::max();
  // The comparison is strict: for size 0, a free size equal to the margin is refused and one byte
  // more is accepted.
  for (const Case& c : {
           Case{0, SystemManager::kDiskMargin, false},
           Case{0, SystemManager::kDiskMargin + 1, true},
           Case{5 * kMiB, 5 * kMiB + SystemManager::kDiskMargin, false},
           Case{5 * kMiB, 6 * kMiB + SystemManager::kDiskMargin, true},
           Case{8ull << 30, 9ull << 30, true},  // sizes beyond 32 bits and single precision
           Case{(8ull << 30) + 1, (8ull << 30) + SystemManager::kDiskMargin + 1, false},
           Case{10 * kMiB, 1 * kMiB, false},
           Case{kMax, kMax, false},  // size + margin must not wrap around
           Case{kMax - SystemManager::kDiskMargin, kMax, false},
       }) {
    EXPECT_EQ(SystemManager::isLimitDisk(c.size, c.freeSize), c.room) << c.size << " in " << c.freeSize;
  }
}

TEST(SystemManagerTest, FreeSpaceAndResidentMemoryComeFromTheSystem) {
  struct statvfs status {};
  ASSERT_EQ(statvfs("/", &status), 0);
  const quint64 expected = quint64(status.f_bavail) * status.f_frsize;
  const quint64 reported = SystemManager::disk_free_size();
  // Other processes may write meanwhile; the figures agree to within 1 GiB.
  EXPECT_LT(reported > expected ? reported - expected : expected - reported, 1ull << 30);
  // A file as large as the whole free space leaves nothing for the margin.
  EXPECT_FALSE(SystemManager::isLimitDisk(reported));

  const qint64 resident = SystemManager::use_memory_size();
  EXPECT_GT(resident, 0);
  // The figure is a number of pages times the page size, so a remainder would mean a wrong unit.
  EXPECT_EQ(resident % sysconf(_SC_PAGESIZE), 0);
}

}  // namespace
}  // namespace kc
