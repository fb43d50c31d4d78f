/*
 * Tests the vCard conversion through vCard text, so that libebook's own parser and writer take
 * part. One test reads a contact in the style of another program and checks the labels it gets;
 * the other writes persons out, reads them back and expects equality. The helpers fromVCard() and
 * toVCard() own the contact for the length of one conversion.
 */
#include "VCardPerson.h"

#include <gtest/gtest.h>
#include <libebook/libebook.h>

#include "QtTestPrinters.h"

namespace kc {
namespace {

// The contact can be released before returning because the person holds its own copies of the
// texts.
ABPerson fromVCard(const char* vcard) {
  EContact* contact = e_contact_new_from_vcard(vcard);
  const ABPerson person = VCardPerson::personFromContact(contact);
  g_object_unref(contact);
  return person;
}

// QByteArray copies the text, so both the GLib string and the contact are released here.
QByteArray toVCard(const ABPerson& person) {
  EContact* contact = VCardPerson::contactFromPerson(person);
  gchar* text = e_vcard_to_string(E_VCARD(contact), EVC_FORMAT_VCARD_30);
  const QByteArray vcard(text);
  g_free(text);
  g_object_unref(contact);
  return vcard;
}

// A contact as Evolution writes it: types in any case, INTERNET on e-mails, VOICE on phones,
// parameters of its own, and phone kinds the address book has no label for.
TEST(VCardPersonTest, ContactsOfOtherProgramsGetTheAddressBooksLabels) {
  const ABPerson person = fromVCard(
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Taro Yamada\r\nN:Yamada;Taro;;;\r\n"
      "EMAIL;X-EVOLUTION-UI-SLOT=1;TYPE=INTERNET,work:taro@work.example.jp\r\n"
      "EMAIL;TYPE=OTHER:taro@example.jp\r\n"
      "EMAIL:bare@example.jp\r\n"
      "TEL;TYPE=CELL,VOICE:090-1\r\nTEL;TYPE=PREF:03-2\r\nTEL;TYPE=HOME,FAX:03-3\r\n"
      "TEL;TYPE=WORK:03-4\r\nTEL;TYPE=CAR:03-5\r\nTEL;TYPE=X-EVOLUTION-COMPANY:03-6\r\n"
      "END:VCARD");
  // Comparing the whole map also shows that the missing phonetic names leave no empty entries.
  EXPECT_EQ(person.values,
            (QMap<QString, QString>{{kABFirstNameProperty, "Taro"}, {kABLastNameProperty, "Yamada"}}));
  // "INTERNET,work" is reduced to WORK and matches the work label, OTHER matches nothing and stays
  // as it is, and the address without a TYPE gets the empty label.
  EXPECT_EQ(person.multiValues.value(kABEmailProperty),
            (QList<ABLabeledValue>{{kABEmailWorkLabel, "taro@work.example.jp"},
                                   {"OTHER", "taro@example.jp"},
                                   {"", "bare@example.jp"}}));
  EXPECT_EQ(person.multiValues.value(kABPhoneProperty),
            (QList<ABLabeledValue>{{kABPhoneMobileLabel, "090-1"},
                                   {kABPhoneMainLabel, "03-2"},
                                   {kABPhoneHomeFAXLabel, "03-3"},
                                   {kABPhoneWorkLabel, "03-4"},
                                   {"CAR", "03-5"},
                                   {"X-EVOLUTION-COMPANY", "03-6"}}));
}

TEST(VCardPersonTest, PeopleComeBackAsTheyWent) {
  ABPerson person;
  person.values = {{kABFirstNameProperty, "花子"},
                   {kABLastNameProperty, "山田"},
                   {kABFirstNamePhoneticProperty, "はなこ"},
                   {kABLastNamePhoneticProperty, "やまだ"}};
  // Covers every label of both tables, plus the two that are in neither: the empty one and "CAR".
  person.multiValues = {{kABEmailProperty, {{kABEmailHomeLabel, "hanako@example.jp"}, {"", "x@example.jp"}}},
                        {kABPhoneProperty,
                         {{kABPhoneWorkLabel, "1"},
                          {kABPhoneHomeLabel, "2"},
                          {kABPhoneMobileLabel, "3"},
                          {kABPhoneMainLabel, "4"},
                          {kABPhoneiPhoneLabel, "5"},
                          {kABPhonePagerLabel, "6"},
                          {kABPhoneHomeFAXLabel, "7"},
                          {kABPhoneWorkFAXLabel, "8"},
                          {"CAR", "9"}}}};
  const QByteArray vcard = toVCard(person);
  // FN needs its own check, since reading ignores it and the comparison below would pass with the
  // names in the wrong order.
  EXPECT_TRUE(vcard.contains("FN:山田 花子")) << vcard.toStdString();
  EXPECT_EQ(fromVCard(vcard.constData()), person);

  ABPerson western;
  western.values = {{kABFirstNameProperty, "John"}, {kABLastNameProperty, "Smith"}};
  EXPECT_TRUE(toVCard(western).contains("FN:John Smith"));
  // A person without any values must not gain empty names or lists on the way.
  EXPECT_EQ(fromVCard(toVCard(ABPerson{}).constData()), ABPerson{});
}

}  // namespace
}  // namespace kc
