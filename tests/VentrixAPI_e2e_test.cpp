// The client API library end to end: the real engine in this process, the fake service on
// loopback, and every exported call made as the storage backend makes it.
#include "VentrixAPI_e2e_test_support.h"

namespace {

using namespace ventrix_api::testing;

// Walks one session through a whole life in a single test: calls without a login, a failed login,
// a real one, then upload, download, folder, bin and capacity calls, and logout. The steps depend
// on their order, because the file and folder numbers made early are reused by the later calls and
// each check counts on what earlier steps left behind. Each signature after login covers the
// call's arguments printed in argument order, so changing an argument means changing the signed
// text with it.
TEST_F(EndToEndTest, EveryCallThroughTheEngineToTheFakeService) {
  // Before any login.
  API_PKT_FILMOV_RES_DATA moved{};
  EXPECT_EQ(API_FileMove(signer.snack(), "x", 1, 2, &moved), -950);
  EXPECT_EQ(moved.ret, -950);
  // Nobody is logged in here either, so -951 shows that the missing result is reported ahead of
  // the missing login.
  EXPECT_EQ(API_FileMove(signer.snack(), "x", 1, 2, nullptr), -951);

  // Servers that cannot be reached: the login fails and the library is idle again.
  EXPECT_EQ(Login("127.0.0.1|1|127.0.0.1|1"), -919);
  EXPECT_EQ(g_dll, 0);
  EXPECT_EQ(g_pVentrixAPI, nullptr);
  // The port counts as free when a FakeEngine can listen on it, so a failed login must have let go
  // of it before the next login.
  EXPECT_TRUE(PortIsFree());

  // Login also stores the root folder number from the result in root, which the calls below build
  // on.
  ASSERT_EQ(Login(serverInfo), 0);
  EXPECT_EQ(g_dll, 1);
  EXPECT_EQ(root, cloud.Model().RootFolder());

  // Upload: four whole chunks and a tail, each signed with its data.
  const std::string content = Content(4 * kChunk + 1000);
  const uint64_t file = Insert(root, u"e2e.bin", 2);
  ASSERT_NE(file, 0u);
  API_PKT_FILOPN_RES_DATA opened{};
  // Mode 1 opens for writing and announces the full size, here 263144 bytes; ReadAll opens with
  // mode 0 and size 0.
  ASSERT_EQ(API_FileOpen(signer.snack(), signer.Sign(Num(file) + "1" + Num(content.size())).c_str(), file, 1,
                         content.size(), &opened),
            0);
  // The positions are 0, 65536, 131072, 196608 and 262144; substr cuts the last chunk to the
  // remaining 1000 bytes.
  for (std::size_t pos = 0; pos < content.size(); pos += kChunk) {
    const std::string chunk = content.substr(pos, kChunk);
    const std::string fields = Num(file) + Num(pos) + Num(chunk.size());
    API_PKT_FILWRI_RES_DATA written{};
    ASSERT_EQ(API_FileWrite(signer.snack(), signer.Sign(fields, chunk).c_str(), file,
                            static_cast<int64_t>(pos), static_cast<unsigned>(chunk.size()),
                            reinterpret_cast<const unsigned char*>(chunk.data()), &written),
              0)
        << pos;
  }
  API_PKT_FILCLS_RES_DATA closed{};
  ASSERT_EQ(API_FileClose(signer.snack(), signer.Sign(Num(file) + "1").c_str(), file, 1, &closed), 0);

  const std::vector<UDM_FILEINFO_ITEM_NEW> listing = List(root);
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(uint64_t{listing[0].usr_fileno}, file);
  EXPECT_EQ(uint64_t{listing[0].size}, content.size());
  EXPECT_EQ(listing[0].up_ok_flag, 1);

  // Download, then again from the engine's block cache.
  EXPECT_TRUE(ReadAll(file, content.size()) == content);
  // The count must be above zero first, or the unchanged count after the second download would
  // prove nothing about the cache.
  const std::size_t blockReads = cloud.Storage().CountOf(fakecloud::StorageServer::kRead);
  EXPECT_GT(blockReads, 0u);
  EXPECT_TRUE(ReadAll(file, content.size()) == content);
  EXPECT_EQ(cloud.Storage().CountOf(fakecloud::StorageServer::kRead), blockReads);

  // Folder calls.
  const uint64_t folder = Insert(root, u"dir", 1);
  API_PKT_FILMTM_RES_DATA timed{};
  // Set before the move and the rename, so the check in the folder listing shows that the time
  // survives both.
  EXPECT_EQ(API_SetModifyTime(signer.snack(), signer.Sign(Num(file) + "1700000000").c_str(), file, 1700000000,
                              &timed),
            0);
  EXPECT_EQ(API_FileMove(signer.snack(), signer.Sign(Num(file) + Num(folder)).c_str(), file, folder, &moved),
            0);
  API_PKT_FILRNM_RES_DATA renamed{};
  EXPECT_EQ(API_FileRename(signer.snack(), signer.Sign(Num(file) + "renamed.bin").c_str(), file,
                           u"renamed.bin", &renamed),
            0);
  std::vector<UDM_FILEINFO_ITEM_NEW> inFolder = List(folder);
  ASSERT_EQ(inFolder.size(), 1u);
  EXPECT_EQ(NameOf(inFolder[0]), u"renamed.bin");
  EXPECT_EQ(inFolder[0].modify_tm, 1700000000u);

  // The recycle bin: delete, list, restore into a recreated path, delete again, shred.
  API_PKT_FILDEL_RES_DATA deleted{};
  EXPECT_EQ(API_FileDelete(signer.snack(), signer.Sign(Num(file) + "/dir/renamed.bin").c_str(), file,
                           u"/dir/renamed.bin", &deleted),
            0);
  auto bin = std::make_unique<API_PKT_RCLSEL_RES_DATA>();
  // The page size 50 and the 0 are signed back to back without a separator, as "500".
  EXPECT_EQ(API_RecycleBinSelect(signer.snack(),
                                 signer
                                     .Sign("50"
                                           "0")
                                     .c_str(),
                                 50, 0, bin.get()),
            0);
  ASSERT_EQ(bin->count, 1);
  EXPECT_EQ(uint64_t{bin->item[0].usr_fileno}, file);
  API_PKT_MAKPTH_RES_DATA path{};
  EXPECT_EQ(API_MakeRecoverPath(signer.snack(), signer.Sign("/dir").c_str(), u"/dir", &path), 0);
  // The folder still exists, so its own number comes back and not that of a new one.
  EXPECT_EQ(uint64_t{path.p_no}, folder);
  API_PKT_RCLRCV_RES_DATA recovered{};
  EXPECT_EQ(API_RecycleBinRecover(signer.snack(), signer.Sign(Num(file) + Num(folder)).c_str(), file, folder,
                                  &recovered),
            0);
  EXPECT_EQ(List(folder).size(), 1u);
  EXPECT_EQ(API_FileDelete(signer.snack(), signer.Sign(Num(file) + "/dir/renamed.bin").c_str(), file,
                           u"/dir/renamed.bin", &deleted),
            0);
  API_PKT_RCLDST_RES_DATA shredded{};
  EXPECT_EQ(API_RecycleBinDestroy(signer.snack(), signer.Sign(Num(file)).c_str(), file, &shredded), 0);

  // Shredding left the bin empty, so emptying it needs a new entry; this one is deleted without
  // ever being opened or written.
  const uint64_t other = Insert(folder, u"other.bin", 2);
  EXPECT_EQ(API_FileDelete(signer.snack(), signer.Sign(Num(other) + "/dir/other.bin").c_str(), other,
                           u"/dir/other.bin", &deleted),
            0);
  API_PKT_RCLEMT_RES_DATA emptied{};
  EXPECT_EQ(API_RecycleBinEmpty(signer.snack(), signer.Sign("").c_str(), &emptied), 0);
  EXPECT_EQ(API_RecycleBinSelect(signer.snack(),
                                 signer
                                     .Sign("50"
                                           "0")
                                     .c_str(),
                                 50, 0, bin.get()),
            0);
  // The same buffer held a count of 1 after the first listing, so the zero comes from this call.
  EXPECT_EQ(bin->count, 0);

  API_PKT_FILDST_RES_DATA destroyed{};
  // Destroys the folder directly, without the bin; as the file had moved into it, the root is then
  // empty.
  EXPECT_EQ(API_FileDestroy(signer.snack(), signer.Sign(Num(folder)).c_str(), folder, &destroyed), 0);
  EXPECT_TRUE(List(root).empty());

  API_PKT_FSUSED_RES_DATA used{};
  EXPECT_EQ(API_GetUsedCapa(signer.snack(), signer.Sign("").c_str(), &used), 0);
  EXPECT_EQ(uint64_t{used.capa_size}, fakecloud::AccountModel::kDefaultCapacity);

  API_PKT_LOGOUT_RES_DATA loggedOut{};
  EXPECT_EQ(API_ServiceLogout(signer.snack(), signer.Sign(kTicket).c_str(), kTicket, &loggedOut), 0);
  // Logout must leave the same idle state as the failed login did: both globals cleared and the
  // port free.
  EXPECT_EQ(g_dll, 0);
  EXPECT_EQ(g_pVentrixAPI, nullptr);
  EXPECT_TRUE(PortIsFree());
}

}  // namespace
