/*
 * Checks the export and import of people against a store in memory whose reads and saves can be
 * made to fail. The tests cover the round trip, the choice between an entry's label and its type
 * word, the matching of records with people already stored, and what a failed save leaves behind.
 * A record added to the store counts among its people only after save(), so tests that fill the
 * store directly save before they export.
 */
#include "adapters/KCAddressBook.h"

#include <gtest/gtest.h>

#include "QtTestPrinters.h"
#include "testsupport/MemoryAddressBook.h"

namespace kc {
namespace {

using testing::MemoryAddressBook;

// Fills every property of the key table. The phone numbers stand in another order than the type
// table lists their labels, so an export that regrouped them would show.
ABPerson hanako() {
  ABPerson person;
  person.values = {{kABFirstNameProperty, "花子"},
                   {kABLastNameProperty, "山田"},
                   {kABFirstNamePhoneticProperty, "はなこ"},
                   {kABLastNamePhoneticProperty, "やまだ"}};
  person.multiValues = {
      {kABEmailProperty,
       {{kABEmailWorkLabel, "hanako@work.example.jp"}, {kABEmailHomeLabel, "hanako@example.jp"}}},
      {kABPhoneProperty,
       {{kABPhoneMobileLabel, "090-0000-0001"},
        {kABPhoneHomeFAXLabel, "03-0000-0002"},
        {kABPhoneWorkFAXLabel, "03-0000-0003"},
        {kABPhoneHomeLabel, "03-0000-0004"},
        {kABPhoneWorkLabel, "03-0000-0005"}}}};
  return person;
}

class AddressBookTest : public ::testing::Test {
 protected:
  // Declared before the adapter because members are initialised in this order and the adapter
  // takes the pointer. Both share one store, so a failure flag set on it acts on the adapter's
  // next call. Each test gets a new pair.
  std::shared_ptr<MemoryAddressBook> store = std::make_shared<MemoryAddressBook>();
  KCAddressBook adapter{store};
};

TEST_F(AddressBookTest, PeopleRoundTripThroughTheirRecords) {
  ABPerson onlyFamilyName;
  onlyFamilyName.values = {{kABLastNameProperty, "鈴木"}};
  store->addRecord(hanako());
  store->addRecord(onlyFamilyName);
  // A person without properties must still come out as an empty record, which makes the exported
  // size 3.
  store->addRecord(ABPerson{});
  ASSERT_TRUE(store->save());

  const std::optional<QVariantList> exported = adapter.addressBookObject();
  ASSERT_TRUE(exported);
  ASSERT_EQ(exported->size(), 3);
  EXPECT_EQ(exported->at(1).toMap(), (QVariantMap{{"familyName", "鈴木"}}));
  EXPECT_EQ(exported->at(2).toMap(), QVariantMap());
  const QVariantMap first = exported->at(0).toMap();
  EXPECT_EQ(first.value("givenKana"), "はなこ");
  EXPECT_EQ(first.value("emails").toList().at(1).toMap(),
            (QVariantMap{{"type", "HOME"}, {"label", kABEmailHomeLabel}, {"address", "hanako@example.jp"}}));
  QStringList phoneTypes;
  for (const QVariant& phone : first.value("phones").toList())
    phoneTypes << phone.toMap().value("type").toString();
  // The words follow the order of the numbers in hanako(), so this checks the order as well as the
  // types.
  EXPECT_EQ(phoneTypes, (QStringList{"MOBILE", "FAX_HOME", "FAX_WORK", "HOME", "WORK"}));

  // A second, empty store is needed: the first already holds these people, so an import there
  // would add nobody and prove nothing.
  auto target = std::make_shared<MemoryAddressBook>();
  ASSERT_TRUE(KCAddressBook(target).loadAddressBookObject(*exported));
  EXPECT_EQ(target->people(), store->people());
}

TEST_F(AddressBookTest, LabelsOutsideTheTablesExportAsOtherWithTheirOwnLabel) {
  // The iPhone, main and pager labels are in the phone table, all as CUSTOM. "Grandmother" and the
  // e-mail label are in no table and so give OTHER.
  ABPerson person;
  person.multiValues = {{kABPhoneProperty,
                         {{kABPhoneiPhoneLabel, "1"},
                          {kABPhoneMainLabel, "2"},
                          {kABPhonePagerLabel, "3"},
                          {"Grandmother", "4"}}},
                        {kABEmailProperty, {{"_$!<Other>!$_", "x@example.jp"}}}};
  store->addRecord(person);
  store->save();

  const QVariantMap record = adapter.addressBookObject()->at(0).toMap();
  QStringList phoneTypes;
  for (const QVariant& phone : record.value("phones").toList())
    phoneTypes << phone.toMap().value("type").toString();
  EXPECT_EQ(phoneTypes, (QStringList{"CUSTOM", "CUSTOM", "CUSTOM", "OTHER"}));
  EXPECT_EQ(record.value("phones").toList().at(3).toMap().value("label"), "Grandmother");
  EXPECT_EQ(record.value("emails").toList().at(0).toMap().value("type"), "OTHER");
}

TEST_F(AddressBookTest, ImportTakesLabelsFromTypeWords) {
  // The label "ignored" is in fact kept: it is in no table, so it maps to OTHER, the entry's own
  // type. The HOME entry has no label and takes the home label, and the WORK entry without an
  // address is dropped, which leaves two e-mails.
  const QVariantList payload{QVariantMap{
      {"emails",
       QVariantList{QVariantMap{{"type", "OTHER"}, {"label", "ignored"}, {"address", "a@example.jp"}},
                    QVariantMap{{"type", "HOME"}, {"address", "b@example.jp"}},
                    QVariantMap{{"type", "WORK"}}}},
      {"phones", QVariantList{QVariantMap{{"type", "FAX_HOME"}, {"number", "1"}},
                              QVariantMap{{"type", "CUSTOM"}, {"number", "2"}},
                              QVariantMap{{"type", "WORK"}, {"number", "3"}, {"address", "c@example.jp"}}}},
      {"nickname", "ignored"}}};
  ASSERT_TRUE(adapter.loadAddressBookObject(payload));

  const ABPerson person = store->people().at(0);
  // "nickname" is not in the key table, so it leaves no text behind.
  EXPECT_EQ(person.values, (QMap<QString, QString>()));
  EXPECT_EQ(person.multiValues.value(kABEmailProperty),
            (QList<ABLabeledValue>{{"ignored", "a@example.jp"}, {kABEmailHomeLabel, "b@example.jp"}}));
  // An entry with both a number and an address is a phone-style entry wherever it came from.
  EXPECT_EQ(person.multiValues.value(kABPhoneProperty),
            (QList<ABLabeledValue>{
                {kABPhoneHomeFAXLabel, "1"}, {kABPhoneMainLabel, "2"}, {kABPhoneWorkLabel, "3"}}));
}

// A value keeps its label where the label still gives its type word; otherwise the type word
// chooses the label.
TEST_F(AddressBookTest, ImportKeepsEachValuesTypeThroughItsLabel) {
  // The entry's "number" key decides below whether it goes under "phones" or "emails"; label is
  // what the stored value must carry.
  struct Case {
    const char* name;
    QVariantMap entry;
    QString label;
  };
  // An empty label and a missing one differ. With OTHER, the empty text maps to OTHER and is kept,
  // while a missing label is no text at all, so the type word decides and gives the work label.
  // The number 7 is no text either, so MOBILE chooses the mobile label.
  const Case cases[] = {
      {"an other e-mail's own label",
       {{"type", "OTHER"}, {"label", "_$!<Other>!$_"}, {"address", "a"}},
       "_$!<Other>!$_"},
      {"an other e-mail without a label", {{"type", "OTHER"}, {"label", ""}, {"address", "a"}}, ""},
      {"an other e-mail of an older export", {{"type", "OTHER"}, {"address", "a"}}, kABEmailWorkLabel},
      {"a label of another type",
       {{"type", "WORK"}, {"label", kABEmailHomeLabel}, {"address", "a"}},
       kABEmailWorkLabel},
      {"a pager", {{"type", "CUSTOM"}, {"label", kABPhonePagerLabel}, {"number", "1"}}, kABPhonePagerLabel},
      {"an iPhone",
       {{"type", "CUSTOM"}, {"label", kABPhoneiPhoneLabel}, {"number", "1"}},
       kABPhoneiPhoneLabel},
      {"a custom number without its label", {{"type", "CUSTOM"}, {"number", "1"}}, kABPhoneMainLabel},
      {"the user's own label", {{"type", "OTHER"}, {"label", "Grandmother"}, {"number", "1"}}, "Grandmother"},
      {"a label that is no text", {{"type", "MOBILE"}, {"label", 7}, {"number", "1"}}, kABPhoneMobileLabel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case, so that the person at index 0 is the one this case imported.
    auto target = std::make_shared<MemoryAddressBook>();
    ASSERT_TRUE(KCAddressBook(target).loadAddressBookObject(QVariantList{
        QVariantMap{{c.entry.contains("number") ? "phones" : "emails", QVariantList{c.entry}}}}));
    const ABPerson person = target->people().at(0);
    // Asserted first, because first() must not be called on an empty map.
    ASSERT_EQ(person.multiValues.size(), 1);
    EXPECT_EQ(person.multiValues.first().at(0).label, c.label);
  }
}

TEST_F(AddressBookTest, ImportingAgainAddsOnlyWhoIsNotThereUnchanged) {
  // The empty list and the empty text are dropped on import, so the stored person has a first name
  // only. The second import drops them again before it compares, which is why the record is
  // recognised.
  const QVariantMap saburo{{"givenName", "三郎"}, {"phones", QVariantList{}}, {"familyKana", ""}};
  QVariantList payload{QVariantMap{{"givenName", "太郎"}}, QVariantMap{{"givenName", "次郎"}}, saburo,
                       saburo};
  ASSERT_TRUE(adapter.loadAddressBookObject(payload));
  EXPECT_EQ(store->people().size(), 4) << "a person the payload holds twice is added twice";
  // The stored people count 1, 1 and 2; the four records use up all of them, so nobody is added.
  ASSERT_TRUE(adapter.loadAddressBookObject(payload));
  EXPECT_EQ(store->people().size(), 4);

  // A person changed since is added beside the one there.
  payload[1] =
      QVariantMap{{"givenName", "次郎"},
                  {"emails", QVariantList{QVariantMap{{"type", "HOME"}, {"address", "j@example.jp"}}}}};
  // The unchanged records use up their counts. The changed one finds no equal person and is added,
  // 4 + 1 = 5, and the earlier person stays as it was.
  ASSERT_TRUE(adapter.loadAddressBookObject(payload));
  EXPECT_EQ(store->people().size(), 5);
  // So is one whose address has another type; importing it again adds nobody.
  payload[1] =
      QVariantMap{{"givenName", "次郎"},
                  {"emails", QVariantList{QVariantMap{{"type", "WORK"}, {"address", "j@example.jp"}}}}};
  // WORK in place of HOME gives another label and so another person, 5 + 1 = 6. The second call
  // finds that person and the count stays at 6.
  ASSERT_TRUE(adapter.loadAddressBookObject(payload));
  ASSERT_TRUE(adapter.loadAddressBookObject(payload));
  EXPECT_EQ(store->people().size(), 6);
  EXPECT_TRUE(adapter.loadAddressBookObject(QVariantList{}));

  // Who is there cannot be told when the address book cannot be read: nobody is added.
  store->failRead = true;
  EXPECT_FALSE(adapter.loadAddressBookObject(QVariantList{QVariantMap{{"givenName", "四郎"}}}));
  // Lifted before the count, so that people() reads the store again.
  store->failRead = false;
  EXPECT_EQ(store->people().size(), 6);
}

// People a failed save could not keep are kept by the next save, once.
TEST_F(AddressBookTest, AFailedSaveKeepsThePeoplePendingForTheNextSave) {
  // Tests the store itself, which keeps its pending people after a failed save. That is why the
  // adapter calls discardPending() when an import fails; otherwise a second import would save each
  // person twice.
  store->addRecord(hanako());
  store->failSave = true;
  EXPECT_FALSE(store->save());
  EXPECT_TRUE(store->people().isEmpty());

  store->failSave = false;
  ASSERT_TRUE(store->save());
  EXPECT_EQ(store->people(), QList<ABPerson>{hanako()});
  // A further save has nothing pending and must not write the person again.
  ASSERT_TRUE(store->save());
  EXPECT_EQ(store->people().size(), 1);
}

TEST_F(AddressBookTest, RefusesOtherShapesAFailingStoreAndAMissingAddressBook) {
  // A single record outside a list, then a list that holds a text: both are refused before
  // anything reaches the store.
  EXPECT_FALSE(adapter.loadAddressBookObject(QVariantMap{{"givenName", "太郎"}}));
  EXPECT_FALSE(adapter.loadAddressBookObject(QVariantList{"太郎"}));
  EXPECT_TRUE(store->people().isEmpty());

  store->failSave = true;
  EXPECT_FALSE(adapter.loadAddressBookObject(QVariantList{QVariantMap{{"givenName", "太郎"}}}));
  // A failed import leaves nothing pending: running it again adds the person once.
  store->failSave = false;
  EXPECT_TRUE(adapter.loadAddressBookObject(QVariantList{QVariantMap{{"givenName", "太郎"}}}));
  EXPECT_EQ(store->people().size(), 1);

  // An address book that cannot be read is not an empty one.
  store->failRead = true;
  EXPECT_FALSE(adapter.addressBookObject());

  // Null is passed outright, as the default argument would bring in the shared address book.
  KCAddressBook none{nullptr};
  EXPECT_FALSE(none.addressBookObject());
  // An empty list succeeds with an address book, so the refusal here comes from the missing one
  // alone.
  EXPECT_FALSE(none.loadAddressBookObject(QVariantList{}));
}

}  // namespace
}  // namespace kc
