#include "SecretServiceKeychain.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace kc {
namespace {

// Without a secret service to ask (here: a session bus that does not answer) a look-up finds
// nothing and returns at once instead of failing the caller.
TEST(SecretServiceKeychainTest, NoSecretServiceGivesNoPassword) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QDir(folder.path()).filePath("no-bus").toUtf8());
  SecretServiceKeychain keychain;
  EXPECT_FALSE(keychain.internetPassword(KeychainProtocol::IMAP, "imap.example.com", "alice"));
}

TEST(SecretServiceKeychainTest, TheSystemsKeychainIsSharedUntilATestReplacesIt) {
  const std::shared_ptr<Keychain> system = Keychain::shared();
  EXPECT_TRUE(std::dynamic_pointer_cast<SecretServiceKeychain>(system));
  EXPECT_EQ(Keychain::shared(), system);
  Keychain::setShared(nullptr);
  EXPECT_TRUE(std::dynamic_pointer_cast<SecretServiceKeychain>(Keychain::shared()));
}

}  // namespace
}  // namespace kc
