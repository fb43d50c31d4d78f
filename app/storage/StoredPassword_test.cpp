#include "StoredPassword.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>

#include "Bundle.h"
#include "Crypt.h"
#include "QtTestPrinters.h"
#include "SecretService.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"
#include "testsupport/GnomeKeyring.h"

namespace kc {
namespace {

// Each test in a home of its own, beside one keyring that outlives the tests of the process.
class StoredPasswordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KC_REQUIRE_GNOME_KEYRING();
    restart();
    StoredPassword::removePassword();
  }
  void TearDown() override {
    StoredPassword::removePassword();
    UserDefaults::resetStandardUserDefaults();
    Crypt::resetSharedInstance();
  }

  // What a new start of the application sees: the settings file read again, its key loaded.
  static void restart() {
    UserDefaults::resetStandardUserDefaults();
    Crypt::resetSharedInstance();
    Crypt::sharedInstance().loadWorkingKey(UserDefaults::standardUserDefaults());
  }

  // A password as the program stored it before it used the secret service.
  static void storeTheOldWay(const QString& password) {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(Crypt::sharedInstance().encrypt(password), "password");
    ASSERT_TRUE(defaults.synchronize());
  }

  static bool settingsFileHoldsAPassword() {
    restart();
    return UserDefaults::standardUserDefaults().objectForKey("password").isValid();
  }

  // Nothing of the settings file is needed to find the password again.
  static std::optional<QString> passwordWithoutTheSettingsFile() {
    UserDefaults::resetStandardUserDefaults();
    QFile::remove(UserDefaults::standardFilePath());
    restart();
    return StoredPassword::password();
  }

  testing::TempHome home_;
};

TEST_F(StoredPasswordTest, APasswordIsKeptInTheSecretServiceAndNeverInTheSettingsFile) {
  EXPECT_EQ(StoredPassword::password(), std::nullopt);
  ASSERT_TRUE(StoredPassword::setPassword(QString::fromUtf8("pässwörd with ✓")));
  EXPECT_FALSE(settingsFileHoldsAPassword());
  EXPECT_EQ(StoredPassword::password(), QString::fromUtf8("pässwörd with ✓"));

  ASSERT_TRUE(StoredPassword::setPassword("replaced"));
  EXPECT_EQ(passwordWithoutTheSettingsFile(), "replaced");

  StoredPassword::removePassword();
  EXPECT_EQ(StoredPassword::password(), std::nullopt);
}

TEST_F(StoredPasswordTest, APasswordStoredTheOldWayMovesToTheSecretServiceAtTheNextStart) {
  storeTheOldWay("from an earlier version");
  restart();
  EXPECT_EQ(StoredPassword::password(), "from an earlier version");
  EXPECT_FALSE(settingsFileHoldsAPassword());
  EXPECT_EQ(passwordWithoutTheSettingsFile(), "from an earlier version");
}

// A password kept in the settings file while no secret service answered is newer than the one
// the service still holds.
TEST_F(StoredPasswordTest, ThePasswordInTheSettingsFileWinsOverAnOlderOneInTheSecretService) {
  ASSERT_TRUE(StoredPassword::setPassword("older"));
  storeTheOldWay("newer");
  EXPECT_EQ(StoredPassword::password(), "newer");
  EXPECT_FALSE(settingsFileHoldsAPassword());
  EXPECT_EQ(passwordWithoutTheSettingsFile(), "newer");
}

// A password the user chose to forget while the keyring was locked stays in the keyring, but is
// not given out: not while the keyring stays locked, and not after a restart once it is unlocked,
// when the removal is made after all. A password saved anew is used again.
TEST_F(StoredPasswordTest, APasswordTheLockedKeyringKeepsIsNotUsedAndRemovedOnceItOpens) {
  const auto inKeyring = [] {
    return SecretService::lookUpPassword(Bundle::bundleIdentifier() + ".AccountPassword",
                                         {{"application", Bundle::bundleIdentifier()}},
                                         SecretService::SchemaMatch::NamedSchemaOnly);
  };
  ASSERT_TRUE(StoredPassword::setPassword("to be forgotten"));
  ASSERT_TRUE(testing::lockLoginKeyring());
  const auto unlock = qScopeGuard([] { testing::unlockLoginKeyring(); });
  EXPECT_FALSE(StoredPassword::removePassword());
  EXPECT_EQ(StoredPassword::password(), std::nullopt);

  restart();
  ASSERT_TRUE(testing::unlockLoginKeyring());
  EXPECT_EQ(inKeyring(), QByteArray("to be forgotten")) << "the locked keyring kept it";
  EXPECT_EQ(StoredPassword::password(), std::nullopt);
  EXPECT_EQ(inKeyring(), std::nullopt) << "removed once the keyring answered";
  EXPECT_TRUE(StoredPassword::removePassword());

  ASSERT_TRUE(StoredPassword::setPassword("to be forgotten"));
  ASSERT_TRUE(testing::lockLoginKeyring());
  EXPECT_FALSE(StoredPassword::removePassword());
  // While the keyring stays locked a new password is kept in the settings file, and used.
  ASSERT_TRUE(StoredPassword::setPassword("saved anew"));
  EXPECT_EQ(StoredPassword::password(), "saved anew");
  restart();
  ASSERT_TRUE(testing::unlockLoginKeyring());
  EXPECT_EQ(StoredPassword::password(), "saved anew");
  EXPECT_EQ(inKeyring(), QByteArray("saved anew"));
}

}  // namespace
}  // namespace kc
