// The used bytes the library reports after each change that frees or keeps a file's bytes,
// through the engine's listing cache to the fake service, whose own figure they must match.
#include <functional>

#include "VentrixAPI_e2e_test_support.h"

namespace {

using namespace ventrix_api::testing;

class UsedCapacityTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    ASSERT_EQ(Login(serverInfo), 0);
    // A file that stays, so that the figure never falls to nothing.
    Upload(root, u"keep.bin", Content(1000));
  }

  // The reported figure, which must also be the account's own.
  uint64_t Used() {
    const uint64_t used = UsedBytes();
    EXPECT_EQ(used, cloud.Model().UsedBytes());
    return used;
  }

  void DeleteToBin(uint64_t file, const std::u16string& path) {
    API_PKT_FILDEL_RES_DATA deleted{};
    EXPECT_EQ(API_FileDelete(signer.snack(), signer.Sign(Num(file) + Utf8(path)).c_str(), file, path.c_str(),
                             &deleted),
              0);
  }
};

TEST_F(UsedCapacityTest, DestroyingAFileFreesItsBytes) {
  const uint64_t before = Used();
  const std::string content = Content(kChunk);
  const uint64_t file = Upload(root, u"gone.bin", content);
  ASSERT_EQ(List(root).size(), 2u);
  EXPECT_TRUE(ReadAll(file, content.size()) == content);  // reading it changes nothing
  EXPECT_EQ(Used(), before + kChunk);

  API_PKT_FILDST_RES_DATA destroyed{};
  ASSERT_EQ(API_FileDestroy(signer.snack(), signer.Sign(Num(file)).c_str(), file, &destroyed), 0);
  EXPECT_EQ(Used(), before);
}

// The cache holds no sizes for a folder's contents: destroying the folder reloads the figure.
TEST_F(UsedCapacityTest, DestroyingAFolderFreesTheBytesOfItsFiles) {
  const uint64_t folder = Insert(root, u"dir", 1);
  const uint64_t before = Used();
  Upload(folder, u"inside.bin", Content(kChunk + 1));
  List(folder);
  EXPECT_EQ(Used(), before + kChunk + 1);

  API_PKT_FILDST_RES_DATA destroyed{};
  ASSERT_EQ(API_FileDestroy(signer.snack(), signer.Sign(Num(folder)).c_str(), folder, &destroyed), 0);
  EXPECT_EQ(Used(), before);
}

// A figure read while a file is still being written does not hold it; once the upload is
// closed, it does.
TEST_F(UsedCapacityTest, AnUploadThatFinishesAfterTheFigureWasReadIsCounted) {
  const uint64_t before = Used();
  const std::string content = Content(kChunk);
  const uint64_t file = Insert(root, u"late.bin", 2);
  API_PKT_FILOPN_RES_DATA opened{};
  ASSERT_EQ(API_FileOpen(signer.snack(), signer.Sign(Num(file) + "1" + Num(content.size())).c_str(), file, 1,
                         content.size(), &opened),
            0);
  API_PKT_FILWRI_RES_DATA written{};
  ASSERT_EQ(API_FileWrite(signer.snack(), signer.Sign(Num(file) + "0" + Num(content.size()), content).c_str(),
                          file, 0, kChunk, reinterpret_cast<const unsigned char*>(content.data()), &written),
            0);
  Used();  // whatever the service counts for a file still uploading
  API_PKT_FILCLS_RES_DATA closed{};
  ASSERT_EQ(API_FileClose(signer.snack(), signer.Sign(Num(file) + "1").c_str(), file, 1, &closed), 0);
  EXPECT_EQ(Used(), before + kChunk);
}

TEST_F(UsedCapacityTest, AFileInTheBinKeepsItsBytesUntilTheBinLetsItGo) {
  struct Case {
    const char* name;
    std::function<int(uint64_t)> after;  // the call that follows the delete
    bool frees;
  };
  const Case cases[] = {
      {"recover",
       [this](uint64_t file) {
         API_PKT_RCLRCV_RES_DATA recovered{};
         return API_RecycleBinRecover(signer.snack(), signer.Sign(Num(file) + Num(root)).c_str(), file, root,
                                      &recovered);
       },
       false},
      {"empty the bin",
       [this](uint64_t) {
         API_PKT_RCLEMT_RES_DATA emptied{};
         return API_RecycleBinEmpty(signer.snack(), signer.Sign("").c_str(), &emptied);
       },
       true},
      {"destroy from the bin",
       [this](uint64_t file) {
         API_PKT_RCLDST_RES_DATA destroyed{};
         return API_RecycleBinDestroy(signer.snack(), signer.Sign(Num(file)).c_str(), file, &destroyed);
       },
       true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string name =
        u"binned" + std::u16string(1, static_cast<char16_t>(u'0' + round++)) + u".bin";
    const uint64_t before = Used();
    const uint64_t file = Upload(root, name, Content(kChunk));
    List(root);
    EXPECT_EQ(Used(), before + kChunk);

    DeleteToBin(file, u"/" + name);
    EXPECT_EQ(Used(), before + kChunk);
    ASSERT_EQ(c.after(file), 0);
    EXPECT_EQ(Used(), c.frees ? before : before + kChunk);
  }
}

}  // namespace
