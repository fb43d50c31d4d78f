#include "EdsAddressBook.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "QtTestPrinters.h"
#include "testsupport/EvolutionDataServer.h"
#include "testsupport/NoSessionBus.h"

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
  EXPECT_TRUE(again->save());  // what the last save kept is no longer pending
  EXPECT_EQ(book->people().size(), 4);
}

// An address book not found at the first ask (the desktop's services start after the app) is
// found at a later one.
TEST(EdsAddressBookSharedTest, AnAddressBookMissingAtFirstIsFoundLater) {
  KC_REQUIRE_EVOLUTION_DATA_SERVER();
  AddressBook::setShared(nullptr);
  {
    const testing::NoSessionBus noBus;
    EXPECT_FALSE(AddressBook::sharedAddressBook());
  }
  const std::shared_ptr<AddressBook> found = AddressBook::sharedAddressBook();
  ASSERT_TRUE(found);
  EXPECT_EQ(AddressBook::sharedAddressBook(), found);
  AddressBook::setShared(nullptr);
}

// A registry that takes every call and never answers (a connection of the test's own owns its name
// and drops what comes in) is no address book once the time-out has passed.
TEST(EdsAddressBookSilentRegistryTest, ARegistryThatDoesNotAnswerIsNoAddressBook) {
  KC_REQUIRE_EVOLUTION_DATA_SERVER();
  GError* error = nullptr;
  GDBusConnection* squatter = g_dbus_connection_new_for_address_sync(
      qgetenv("DBUS_SESSION_BUS_ADDRESS").constData(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_TRUE(squatter) << error->message;
  const auto dropCalls = [](GDBusConnection*, GDBusMessage* message, gboolean incoming,
                            gpointer) -> GDBusMessage* {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
      return message;
    g_object_unref(message);
    return nullptr;
  };
  g_dbus_connection_add_filter(squatter, dropCalls, nullptr, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      squatter, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.gnome.evolution.dataserver.Sources5", 4 /* do not queue */), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  ASSERT_TRUE(reply) << error->message;
  guint32 owner = 0;
  g_variant_get(reply, "(u)", &owner);
  g_variant_unref(reply);

  const bool squatting = owner == 1;  // primary owner; otherwise an earlier test started the registry
  const std::shared_ptr<EdsAddressBook> none =
      squatting ? EdsAddressBook::connect(std::chrono::milliseconds(500)) : nullptr;
  g_dbus_connection_close_sync(squatter, nullptr, nullptr);
  g_object_unref(squatter);
  if (!squatting) GTEST_SKIP() << "the registry already runs on this bus; run the test on a bus of its own";
  EXPECT_FALSE(none);
}

}  // namespace
}  // namespace kc
