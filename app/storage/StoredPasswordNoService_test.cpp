#include <gtest/gtest.h>

#include "Crypt.h"
#include "QtTestPrinters.h"
#include "StoredPassword.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"
#include "testsupport/NoSessionBus.h"

namespace kc {
namespace {

// Without a secret service the password stays in the settings file, encrypted, and survives a
// restart there; nothing is lost by trying to move it.
TEST(StoredPasswordNoServiceTest, ThePasswordIsKeptInTheSettingsFile) {
  const testing::TempHome home;
  const testing::NoSessionBus noBus;
  const auto restart = [] {
    UserDefaults::resetStandardUserDefaults();
    Crypt::resetSharedInstance();
    Crypt::sharedInstance().loadWorkingKey(UserDefaults::standardUserDefaults());
  };
  restart();
  ASSERT_TRUE(StoredPassword::setPassword("kept in the file"));
  restart();
  const QByteArray stored = UserDefaults::standardUserDefaults().dataForKey("password");
  EXPECT_EQ(Crypt::sharedInstance().decrypt(stored), "kept in the file");
  EXPECT_FALSE(stored.contains("kept in the file"));
  EXPECT_EQ(StoredPassword::password(), "kept in the file");
  restart();
  EXPECT_EQ(StoredPassword::password(), "kept in the file");

  // No secret service ever held it: nothing is left to forget.
  EXPECT_TRUE(StoredPassword::removePassword());
  EXPECT_EQ(StoredPassword::password(), std::nullopt);
  restart();
  EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey("password").isValid());
  UserDefaults::resetStandardUserDefaults();
  Crypt::resetSharedInstance();
}

}  // namespace
}  // namespace kc
