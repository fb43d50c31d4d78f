// Reads of a stored file through the library, the engine and the fake service, as the download
// loop makes them: at and around every block boundary, into the short last block, at and past
// the end, first from the storage server and then again from the engine's block cache.
#include <set>

#include "VentrixAPI_e2e_test_support.h"

namespace {

using namespace ventrix_api::testing;

// Where reads of a file of this size start: every block boundary and one byte either side, an
// unaligned offset inside every block, 23 bytes before the end, the end, past the end, and one
// read that starts in the block before the last and reaches into it.
std::set<int64_t> ReadPositions(int64_t size) {
  std::set<int64_t> positions{0, size, size + 1, size + kChunk + 5};
  for (int64_t boundary = 0; boundary <= size + kChunk; boundary += kChunk) {
    for (int64_t pos : {boundary - 1, boundary, boundary + 1, boundary + 12345})
      if (pos >= 0) positions.insert(pos);
  }
  if (size > 23) positions.insert(size - 23);
  if (size > kChunk) positions.insert(size - size % kChunk - 100);
  return positions;
}

class FileReadTest : public EndToEndTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(FileReadTest, EveryReadGivesTheFileBytesOrAnEmptyEnd) {
  const std::size_t size = GetParam();
  const std::string content = Content(size);
  ASSERT_EQ(Login(serverInfo), 0);
  const uint64_t file = Upload(root, u"read.bin", content);
  ASSERT_NE(file, 0u);

  API_PKT_FILOPN_RES_DATA opened{};
  ASSERT_EQ(API_FileOpen(signer.snack(), signer.Sign(Num(file) + "0" + "0").c_str(), file, 0, 0, &opened), 0);
  // The bytes a read must give: what the file holds from pos on, up to the length asked for.
  auto expect = [&](int64_t pos, unsigned length) {
    return static_cast<std::size_t>(pos) >= size ? std::string() : content.substr(pos, length);
  };
  // Every read, or only those whose blocks all lie inside the file (cached by an earlier pass).
  const int64_t blockEnd = static_cast<int64_t>((size + kChunk - 1) / kChunk * kChunk);
  auto readAll = [&](const char* pass, bool insideBlocksOnly) {
    for (int64_t pos : ReadPositions(static_cast<int64_t>(size))) {
      for (unsigned length : {kChunk, 23u}) {
        if (insideBlocksOnly != (pos + length <= blockEnd)) continue;
        SCOPED_TRACE(::testing::Message() << pass << " pos " << pos << " length " << length);
        const auto [ret, bytes] = Read(file, pos, length);
        EXPECT_EQ(ret, 0);
        EXPECT_EQ(bytes.size(), expect(pos, length).size());
        EXPECT_TRUE(bytes == expect(pos, length));
      }
    }
  };
  readAll("from the storage server", true);
  readAll("from the storage server", false);
  const std::size_t serverReads = cloud.Storage().CountOf(fakecloud::StorageServer::kRead);
  readAll("from the block cache", true);
  EXPECT_EQ(cloud.Storage().CountOf(fakecloud::StorageServer::kRead), serverReads);
  readAll("again", false);

  API_PKT_FILCLS_RES_DATA closed{};
  EXPECT_EQ(API_FileClose(signer.snack(), signer.Sign(Num(file) + "0").c_str(), file, 0, &closed), 0);
}

INSTANTIATE_TEST_SUITE_P(FileSizes, FileReadTest, ::testing::Values(0u, 65536u, 204923u),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return "Bytes" + std::to_string(info.param);
                         });

}  // namespace
