/*
 * Checks that, for an account of storage type 1, the factory yields an OrvantaStorage once the
 * backends are registered, and that no exit is recorded.
 */
#include "StandardBackends.h"

#include <gtest/gtest.h>

#include "OrvantaStorage.h"
#include "testsupport/StorageTestAccount.h"

namespace kc {
namespace {

TEST(StandardBackendsTest, TheEngineStorageServesStorageTypeOne) {
  testing::StorageTestAccount account(1);
  StandardBackends::registerStandardBackends();
  const std::shared_ptr<Storage> storage = Storage::storage();
  EXPECT_NE(std::dynamic_pointer_cast<OrvantaStorage>(storage), nullptr);
  EXPECT_TRUE(account.exits().empty());
}

}  // namespace
}  // namespace kc
