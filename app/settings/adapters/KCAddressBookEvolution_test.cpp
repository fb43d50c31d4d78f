/*
 * Runs the address-book adapter against Evolution Data Server instead of a store in memory. The
 * tests import through the shared address book and read back over a second connection, so they
 * compare what the server kept and not what the first connection holds. The first test expects an
 * empty address book, while the second measures against the people it finds there.
 */
#include <gtest/gtest.h>

#include "EdsAddressBook.h"
#include "QtTestPrinters.h"
#include "adapters/KCAddressBook.h"
#include "testsupport/EvolutionDataServer.h"

namespace kc {
namespace {

// The key is "address" or "number"; the import goes by it to tell an e-mail from a phone number.
QVariantMap entry(const char* type, const char* label, const char* key, const char* value) {
  return {{"type", type}, {"label", label}, {key, value}};
}

// What a backup of another computer's address book holds, in the shape this system exports.
QVariantList exported() {
  // Each label belongs to its type word, so the import keeps it and the records can be compared
  // whole. The second person has a family name alone, which shows that absent properties stay
  // absent.
  return {QVariantMap{
              {"givenName", "花子"},
              {"familyName", "山田"},
              {"givenKana", "はなこ"},
              {"familyKana", "やまだ"},
              {"emails", QVariantList{entry("WORK", kABEmailWorkLabel, "address", "hanako@work.example.jp"),
                                      entry("HOME", kABEmailHomeLabel, "address", "hanako@example.jp")}},
              {"phones", QVariantList{entry("MOBILE", kABPhoneMobileLabel, "number", "090-0000-0001"),
                                      entry("CUSTOM", kABPhoneMainLabel, "number", "03-0000-0002"),
                                      entry("FAX_HOME", kABPhoneHomeFAXLabel, "number", "03-0000-0003"),
                                      entry("FAX_WORK", kABPhoneWorkFAXLabel, "number", "03-0000-0004"),
                                      entry("HOME", kABPhoneHomeLabel, "number", "03-0000-0005")}}},
          QVariantMap{{"familyName", "鈴木"}}};
}

QVariantList byFamilyName(QVariantList people) {
  // Puts both sides in one order, so the test does not depend on the order the server lists people
  // in. The family names must differ for this to be definite.
  std::sort(people.begin(), people.end(), [](const QVariant& a, const QVariant& b) {
    return a.toMap().value("familyName").toString() < b.toMap().value("familyName").toString();
  });
  return people;
}

class AddressBookEvolutionTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the bodies can count on a shared
  // address book.
  void SetUp() override {
    KC_REQUIRE_EVOLUTION_DATA_SERVER();
    ASSERT_TRUE(AddressBook::sharedAddressBook());
  }
};

TEST_F(AddressBookEvolutionTest, ContactsRoundTripThroughTheSystemsAddressBook) {
  // Compared with an empty list, not with nullopt, so an address book that cannot be read fails
  // here too.
  ASSERT_EQ(KCAddressBook().addressBookObject(), QVariantList());
  ASSERT_TRUE(KCAddressBook().loadAddressBookObject(exported()));

  // Read back over a connection of its own, as the next backup would.
  const std::optional<QVariantList> backedUp = KCAddressBook(EdsAddressBook::connect()).addressBookObject();
  ASSERT_TRUE(backedUp);
  EXPECT_EQ(byFamilyName(*backedUp), byFamilyName(exported()));

  // A second import adds nobody: everyone is there unchanged.
  ASSERT_TRUE(KCAddressBook().loadAddressBookObject(exported()));
  EXPECT_EQ(KCAddressBook().addressBookObject()->size(), 2);
}

// An e-mail of type OTHER and a pager number, as another computer's address book exported them,
// imported twice: one contact, each value with its type.
TEST_F(AddressBookEvolutionTest, AContactImportedTwiceIsThereOnceWithItsTypes) {
  const QVariantList contact{QVariantMap{
      {"givenName", "Ken"},
      {"familyName", "Mori"},
      {"emails", QVariantList{entry("OTHER", "OTHER", "address", "ken@example.org"),
                              entry("WORK", kABEmailWorkLabel, "address", "ken@work.example.org")}},
      {"phones", QVariantList{entry("CUSTOM", kABPhonePagerLabel, "number", "0120-000-111"),
                              entry("OTHER", "CAR", "number", "090-1111-2222")}}}};
  const std::optional<QVariantList> before = KCAddressBook().addressBookObject();
  ASSERT_TRUE(before);
  // Were the contact already there, the first import would add nobody and the count below would be
  // one short.
  ASSERT_FALSE(before->contains(contact[0]));
  ASSERT_TRUE(KCAddressBook().loadAddressBookObject(contact));
  ASSERT_TRUE(KCAddressBook().loadAddressBookObject(contact));

  const std::optional<QVariantList> backedUp = KCAddressBook(EdsAddressBook::connect()).addressBookObject();
  ASSERT_TRUE(backedUp);
  // The first import adds the contact and the second finds it, so the size grows by 1. That needs
  // the server to return the labels "OTHER", "CAR" and pager unchanged, since another label makes
  // another person.
  EXPECT_EQ(backedUp->size(), before->size() + 1);
  EXPECT_EQ(backedUp->count(contact[0]), 1);
}

}  // namespace
}  // namespace kc
