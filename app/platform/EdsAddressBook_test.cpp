#include "EdsAddressBook.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "QtTestPrinters.h"
#include "testsupport/EvolutionDataServer.h"

namespace kc {
namespace {

ABPerson person(const QString& given, const QString& family, const QList<ABLabeledValue>& phones = {}) {
  ABPerson result;
  if (!given.isEmpty()) result.values.insert(kABFirstNameProperty, given);
  if (!family.isEmpty()) result.values.insert(kABLastNameProperty, family);
  if (!phones.isEmpty()) result.multiValues.insert(kABPhoneProperty, phones);
  return result;
}

// People in a stable order: the store keeps its own.
QList<ABPerson> sorted(QList<ABPerson> people) {
  std::sort(people.begin(), people.end(), [](const ABPerson& a, const ABPerson& b) {
    return a.values.value(kABLastNameProperty) + a.values.value(kABFirstNameProperty) <
           b.values.value(kABLastNameProperty) + b.values.value(kABFirstNameProperty);
  });
  return people;
}

class EdsAddressBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KC_REQUIRE_EVOLUTION_DATA_SERVER();
    book = EdsAddressBook::connect();
    ASSERT_TRUE(book);
  }

  std::shared_ptr<EdsAddressBook> book;
};

TEST_F(EdsAddressBookTest, PeopleAddedAreThereForTheNextConnection) {
  EXPECT_EQ(book->displayName(), "Personal");
  EXPECT_TRUE(book->people().isEmpty());
  EXPECT_FALSE(book->error());

  ABPerson hanako = person("花子", "山田", {{kABPhoneMobileLabel, "090-0000-0001"}, {"CAR", "03-0000-0002"}});
  hanako.values.insert(kABFirstNamePhoneticProperty, "はなこ");
  hanako.multiValues.insert(kABEmailProperty, {{kABEmailWorkLabel, "hanako@work.example.jp"}});
  const QList<ABPerson> added{hanako, person("", "鈴木"),
                              person("John", "Smith", {{kABPhoneWorkFAXLabel, "1"}})};
  for (const ABPerson& p : added) book->addRecord(p);
  EXPECT_EQ(book->people().size(), 0);  // nothing is kept before the save
  ASSERT_TRUE(book->save());
  EXPECT_FALSE(book->error());

  const std::shared_ptr<EdsAddressBook> again = EdsAddressBook::connect();
  ASSERT_TRUE(again);
  EXPECT_EQ(sorted(again->people()), sorted(added));

  // Adding never looks for who is there already.
  again->addRecord(person("", "鈴木"));
  ASSERT_TRUE(again->save());
  EXPECT_EQ(book->people().size(), 4);
  EXPECT_TRUE(again->save());  // nothing pending
}

}  // namespace
}  // namespace kc
