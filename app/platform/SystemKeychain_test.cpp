#include "SystemKeychain.h"

#include <gtest/gtest.h>

#include "testsupport/NoSessionBus.h"

namespace kc {
namespace {

// Without a secret service to ask (here: a session bus that does not answer) a look-up finds
// nothing and returns at once instead of failing the caller.
TEST(SystemKeychainTest, NoSecretServiceGivesNoPassword) {
  const testing::NoSessionBus noBus;
  SystemKeychain keychain;
  EXPECT_FALSE(keychain.internetPassword(KeychainProtocol::IMAP, "imap.example.com", "alice"));
}

TEST(SystemKeychainTest, TheSystemsKeychainIsSharedUntilATestReplacesIt) {
  const std::shared_ptr<Keychain> system = Keychain::shared();
  EXPECT_TRUE(std::dynamic_pointer_cast<SystemKeychain>(system));
  EXPECT_EQ(Keychain::shared(), system);
  Keychain::setShared(nullptr);
  EXPECT_TRUE(std::dynamic_pointer_cast<SystemKeychain>(Keychain::shared()));
}

}  // namespace
}  // namespace kc
