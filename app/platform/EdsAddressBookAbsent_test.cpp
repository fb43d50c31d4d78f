#include <gtest/gtest.h>

#include "AddressBook.h"
#include "EdsAddressBook.h"
#include "testsupport/NoSessionBus.h"

namespace kc {
namespace {

// Without a session bus to find Evolution Data Server on, this computer has no address book, and
// finding that out does not wait.
TEST(EdsAddressBookAbsentTest, WithoutASessionBusThereIsNoAddressBook) {
  const testing::NoSessionBus noBus;
  EXPECT_FALSE(EdsAddressBook::connect());
  AddressBook::setShared(nullptr);
  EXPECT_FALSE(AddressBook::sharedAddressBook());
}

}  // namespace
}  // namespace kc
