#include "WriteBehind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "FileDescriptor.h"
#include "TestEnvironment.h"

namespace kc {
namespace {

constexpr qint64 kMiB = 1024 * 1024;

// How many of the file's first `length` bytes' pages are in the page cache.
std::size_t CachedPages(int fd, qint64 length) {
  void* mapped = mmap(nullptr, std::size_t(length), PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return std::size_t(-1);
  const long page = sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> resident(std::size_t((length + page - 1) / page));
  const int result = mincore(mapped, std::size_t(length), resident.data());
  munmap(mapped, std::size_t(length));
  if (result != 0) return std::size_t(-1);
  std::size_t cached = 0;
  for (const unsigned char flags : resident) cached += flags & 1;
  return cached;
}

TEST(WriteBehindTest, AFileWrittenInOnePassKeepsOnlyTheWindowCachedAndAllItsBytes) {
  const kc::testing::TempDir dir;
  struct statfs where {};
  ASSERT_EQ(statfs(dir.path().c_str(), &where), 0);
  if (where.f_type == TMPFS_MAGIC) GTEST_SKIP() << "a file in memory has no page cache to drop";

  const std::string path = (dir.path() / "download").string();
  const FileDescriptor file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(file);
  WriteBehind behind(file.get(), 4 * kMiB);
  std::string chunk(std::size_t(kMiB), '\0');
  for (int n = 0; n < 24; ++n) {
    chunk.assign(chunk.size(), char('a' + n));
    ASSERT_EQ(write(file.get(), chunk.data(), chunk.size()), ssize_t(chunk.size()));
    behind.written((n + 1) * kMiB);
  }

  EXPECT_EQ(CachedPages(file.get(), 20 * kMiB), 0u);
  std::string read(std::size_t(kMiB), '\0');
  for (int n = 0; n < 24; ++n) {
    ASSERT_EQ(pread(file.get(), read.data(), read.size(), n * kMiB), ssize_t(read.size()));
    ASSERT_EQ(read, std::string(std::size_t(kMiB), char('a' + n))) << "MiB " << n;
  }
}

// A range the kernel does not write is reported, not passed over (the wait takes a write-back
// error away from a later fsync): a pipe, which has no ranges to write, makes the kernel refuse.
TEST(WriteBehindTest, ARangeTheKernelDoesNotWriteIsReported) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const FileDescriptor reading(ends[0]), writing(ends[1]);
  WriteBehind behind(writing.get(), 4096);
  ASSERT_EQ(write(writing.get(), "bytes", 5), 5);
  errno = 0;
  EXPECT_FALSE(behind.written(5));
  EXPECT_EQ(errno, ESPIPE);
}

}  // namespace
}  // namespace kc
