// The account set-up on the engine's storage (type 1), against the fake service through the real
// client API library and engine: the whole set-up, the band limits of this backend, and the
// backend's login, listing and folder creation refused.
#include "AccountSetup.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"
#include "UdmCodec.h"
#include "api/testsupport/OtherUsersListener.h"
#include "testsupport/LoginRig.h"

namespace kc {
namespace {

using fakecloud::ServerFault;
namespace udm = fakecloud::udm;
using testing::LoginRig;
using Calls = std::vector<std::string>;

constexpr int kOrvanta = 1;

TEST(AccountSetupEngineTest, TheWholeSetUpOnTheEnginesStorage) {
  LoginRig rig(kOrvanta);
  // No credentials are stored, so loginWithAuto(true) finds no password, skips the automatic login
  // and opens the dialog, which takes what is typed here. That is why the one login below has type
  // "1" and not the automatic login's "2".
  rig.typeAndLogIn();
  // mkInitFolders compares names without regard to kind, so this file already satisfies "/Photos"
  // and no folder is made for it. The listing below therefore shows it without the slash that the
  // folders carry.
  rig.cloud.model().SeedFile(rig.cloud.model().RootFolder(), u"Photos", "not a folder");

  ASSERT_TRUE(rig.setup.loginWithAuto(true));
  EXPECT_EQ(rig.loginTypes(), std::vector<std::string>{"1"});
  EXPECT_TRUE(Server::sharedInstance().storageLoginFlag());
  EXPECT_TRUE(Server::sharedInstance().loginFlag());
  EXPECT_EQ(rig.cloudNames("/"), (QStringList{"CameraUpload/", "Desktop/", "Documents/", "Movies/", "Music/",
                                              "Photos", "Quillbox/", "Settings/", "Sync/", "UserFolder/"}));
  const QString device = rig.deviceID();
  EXPECT_EQ(rig.cloudNames("/Settings/" + device), (QStringList{"import/", "restore/"}));
  // Neither limit had a value, so storeBandLimitDefaults stored Storage::traits().lowestBandLimit
  // for both, which is 64 on this backend.
  EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("uploadBandLimitValue"), "64");
  EXPECT_EQ(UserDefaults::standardUserDefaults().stringForKey("downloadBandLimitValue"), "64");
  EXPECT_TRUE(rig.cloud.exits().empty());
}

TEST(AccountSetupEngineTest, TheBackendRefusingEndsTheSetUp) {
  const struct {
    const char* what;
    uint16_t request;
    const char* logged;
    // True when the refused step comes after makeLocalFolders(): the backend's login runs before
    // it, the cloud listing and mkdir after it. The same order decides the alert, since a failed
    // login has its own message and the two folder steps share one.
    bool localFolders;
  } cases[] = {
      {"login", udm::kNegotiate, "[M-00034]Failed:Storage::login[", false},
      {"listing", udm::kSelect, "[M-00013]Failed:Storage::getList:[", true},
      {"mkdir", udm::kInsert, "[M-00013]Failed:Storage::mkdir:[", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoginRig rig(kOrvanta);
    rig.storeCredentials();
    rig.cloud.cloud().Udm().FailNext(c.request, {ServerFault::Kind::Result, -5}, 3);

    EXPECT_FALSE(rig.setup.loginWithAuto(true));
    EXPECT_TRUE(rig.cloud.log().contains(c.logged)) << rig.cloud.log().lines().join("\n").toStdString();
    ASSERT_EQ(rig.cloud.alerts().shown().size(), 1u);
    EXPECT_EQ(rig.cloud.alerts().shown()[0].messageKey,
              c.localFolders ? "makeInitialFolderFailMessage" : "storageLoginFailMessage");
    EXPECT_EQ(rig.cloud.exits(), std::vector<int>{-1});
    // getSecretKey is the last account request before Storage::login(), so a set-up that stops at
    // any of these three steps adds nothing but endSetUp's logout.
    EXPECT_EQ(rig.cloud.callsAfter("getSecretKey"), Calls{"logout"});
    EXPECT_EQ(rig.isLocalFolder("Documents"), c.localFolders);
    EXPECT_FALSE(Server::sharedInstance().loginFlag());
  }
}

// Another user's program on the engine's command port: the alert says so and names the port, and
// that program receives nothing.
TEST(AccountSetupEngineTest, TheCommandPortOfAnotherUserIsNamedInTheAlert) {
  const std::string unavailable = ventrix_api::testing::OtherUsersListener::Unavailable();
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
  // The port must be taken before the set-up reaches Storage::login(), so the listener is made
  // ahead of the rig.
  ventrix_api::testing::OtherUsersListener other(30101);
  ASSERT_EQ(other.Port(), 30101) << "the other user could not listen on the command port";
  LoginRig rig(kOrvanta);
  rig.storeCredentials();

  EXPECT_FALSE(rig.setup.loginWithAuto(true));
  ASSERT_EQ(rig.cloud.alerts().shown().size(), 1u);
  const AlertRequest& alert = rig.cloud.alerts().shown()[0];
  // setUpAccount picks this key for StorageCode::kPortOfAnotherUser alone and passes the failure's
  // description as the single argument; other login failures show a message without a reason.
  EXPECT_EQ(alert.messageKey, "storageLoginFailReasonMessage");
  ASSERT_EQ(alert.messageArguments.size(), 1);
  EXPECT_TRUE(alert.messageArguments[0].contains(u"127.0.0.1:30101"))
      << qPrintable(alert.messageArguments[0]);
  EXPECT_EQ(rig.cloud.exits(), std::vector<int>{-1});
  EXPECT_EQ(other.Finish(), ventrix_api::testing::OtherUsersListener::kNothingReceived);
}

}  // namespace
}  // namespace kc
