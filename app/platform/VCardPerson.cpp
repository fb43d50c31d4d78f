/*
 * Converts between address book persons and libebook contacts in both directions. Names go through
 * the contact's fields and phonetic names through X- attributes, while e-mails and phones are
 * handled as raw vCard attributes so that their order and TYPE words are kept. Two tables pair
 * labels with TYPE words: labelOf() searches them by words when reading, typesOf() by label when
 * writing. Empty texts and empty lists are left out both ways, so a missing value never turns into
 * an empty one.
 */
#include "VCardPerson.h"

#include <libebook/libebook.h>

#include <QSet>
#include <QStringList>

namespace kc::VCardPerson {
namespace {

constexpr const char* kPhoneticFirst = "X-PHONETIC-FIRST-NAME";
constexpr const char* kPhoneticLast = "X-PHONETIC-LAST-NAME";

struct LabelTypes {
  const char* label;
  QStringList types;
};

const QList<LabelTypes>& emailLabels() {
  static const QList<LabelTypes> table{{kABEmailWorkLabel, {"WORK"}}, {kABEmailHomeLabel, {"HOME"}}};
  return table;
}

const QList<LabelTypes>& phoneLabels() {
  // VOICE is written out but ignored in the comparison, so a TEL with WORK alone also gets the
  // work label.
  static const QList<LabelTypes> table{
      {kABPhoneWorkLabel, {"WORK", "VOICE"}},  {kABPhoneHomeLabel, {"HOME", "VOICE"}},
      {kABPhoneMobileLabel, {"CELL"}},         {kABPhoneMainLabel, {"PREF"}},
      {kABPhoneiPhoneLabel, {"IPHONE"}},       {kABPhonePagerLabel, {"PAGER"}},
      {kABPhoneHomeFAXLabel, {"HOME", "FAX"}}, {kABPhoneWorkFAXLabel, {"WORK", "FAX"}}};
  return table;
}

// The words that tell one label from another: upper case, without the ones every value may carry.
QSet<QString> significant(const QStringList& types) {
  // A set, so neither the order of the words nor a repeated one affects the match.
  QSet<QString> words;
  for (const QString& type : types) {
    const QString word = type.toUpper();
    if (word != QLatin1String("VOICE") && word != QLatin1String("INTERNET")) words.insert(word);
  }
  return words;
}

// The whole sets must be equal: HOME,FAX gives the home fax label and not the home one, and
// CELL,VOICE is reduced to CELL and gives the mobile label. Without a match the original words,
// case included, become the label, so CAR stays "CAR" and no words give an empty label.
QString labelOf(const QList<LabelTypes>& table, const QStringList& types) {
  const QSet<QString> words = significant(types);
  for (const LabelTypes& entry : table)
    if (significant(entry.types) == words) return QString::fromLatin1(entry.label);
  return types.join(',');
}

// The reverse of labelOf(): a label found in no table is split back into its words. The empty
// label is handled apart because splitting an empty text gives a list with one empty word, which
// would write an empty TYPE.
QStringList typesOf(const QList<LabelTypes>& table, const QString& label) {
  for (const LabelTypes& entry : table)
    if (label == QLatin1String(entry.label)) return entry.types;
  return label.isEmpty() ? QStringList() : label.split(',');
}

// Takes ownership of a GLib-allocated string and frees it after copying. Null is fine: it gives a
// null QString, and g_free ignores it.
QString takeText(gchar* text) {
  const QString value = QString::fromUtf8(text);
  g_free(text);
  return value;
}

void insertText(QMap<QString, QString>& values, const char* property, const QString& text) {
  if (!text.isEmpty()) values.insert(property, text);
}

bool isJapanese(const QString& text) {
  for (const QChar c : text)
    if (c.script() == QChar::Script_Han || c.script() == QChar::Script_Hiragana ||
        c.script() == QChar::Script_Katakana)
      return true;
  return false;
}

// The name shown for the person: Japanese names family name first.
QString fullName(const QString& given, const QString& family) {
  // One Han, Hiragana or Katakana character in either name is enough: 花子 and 山田 give "山田 花子", John
  // and Smith give "John Smith".
  QStringList parts = isJapanese(given + family) ? QStringList{family, given} : QStringList{given, family};
  // Removes empty names as well as null ones, so a person with a single name gets no stray space.
  parts.removeAll(QString());
  return parts.join(' ');
}

void appendValues(EVCard* card, const char* attributeName, const QList<LabelTypes>& table,
                  const QList<ABLabeledValue>& values) {
  for (const ABLabeledValue& value : values) {
    EVCardAttribute* attribute = e_vcard_attribute_new(nullptr, attributeName);
    const QStringList types = typesOf(table, value.label);
    if (!types.isEmpty()) {
      EVCardAttributeParam* param = e_vcard_attribute_param_new(EVC_TYPE);
      for (const QString& type : types) e_vcard_attribute_param_add_value(param, type.toUtf8().constData());
      e_vcard_attribute_add_param(attribute, param);
    }
    // Appending keeps the order of the list. The card takes over the attribute, as the attribute
    // did the parameter, so nothing is freed here.
    e_vcard_append_attribute_with_value(card, attribute, value.value.toUtf8().constData());
  }
}

}  // namespace

ABPerson personFromContact(EContact* contact) {
  ABPerson person;
  EVCard* card = E_VCARD(contact);
  insertText(person.values, kABFirstNameProperty,
             takeText(static_cast<gchar*>(e_contact_get(contact, E_CONTACT_GIVEN_NAME))));
  insertText(person.values, kABLastNameProperty,
             takeText(static_cast<gchar*>(e_contact_get(contact, E_CONTACT_FAMILY_NAME))));
  insertText(person.values, kABFirstNamePhoneticProperty,
             takeText(e_vcard_util_dup_x_attribute(card, kPhoneticFirst)));
  insertText(person.values, kABLastNamePhoneticProperty,
             takeText(e_vcard_util_dup_x_attribute(card, kPhoneticLast)));

  QList<ABLabeledValue> emails;
  QList<ABLabeledValue> phones;
  // The attribute list and the TYPE values below belong to the card and must not be freed; the
  // text of each value is a new copy, which takeText() frees.
  for (GList* item = e_vcard_get_attributes(card); item; item = item->next) {
    auto* attribute = static_cast<EVCardAttribute*>(item->data);
    const QString name = QString::fromUtf8(e_vcard_attribute_get_name(attribute)).toUpper();
    const bool email = name == QLatin1String(EVC_EMAIL);
    if (!email && name != QLatin1String(EVC_TEL)) continue;
    QStringList types;
    for (GList* type = e_vcard_attribute_get_param(attribute, EVC_TYPE); type; type = type->next)
      types << QString::fromUtf8(static_cast<const char*>(type->data));
    const ABLabeledValue value{labelOf(email ? emailLabels() : phoneLabels(), types),
                               takeText(e_vcard_attribute_get_value(attribute))};
    (email ? emails : phones) << value;
  }
  // No key is inserted for an empty list, so a person without e-mails equals one that never had
  // the property.
  if (!emails.isEmpty()) person.multiValues.insert(kABEmailProperty, emails);
  if (!phones.isEmpty()) person.multiValues.insert(kABPhoneProperty, phones);
  return person;
}

EContact* contactFromPerson(const ABPerson& person) {
  EContact* contact = e_contact_new();
  EVCard* card = E_VCARD(contact);
  const QString given = person.values.value(kABFirstNameProperty);
  const QString family = person.values.value(kABLastNameProperty);
  if (!given.isEmpty()) e_contact_set(contact, E_CONTACT_GIVEN_NAME, given.toUtf8().constData());
  if (!family.isEmpty()) e_contact_set(contact, E_CONTACT_FAMILY_NAME, family.toUtf8().constData());
  // FN is built from the two names and is not read by personFromContact(), so a change to it does
  // not come back.
  const QString shown = fullName(given, family);
  if (!shown.isEmpty()) e_contact_set(contact, E_CONTACT_FULL_NAME, shown.toUtf8().constData());
  for (const auto& [property, attribute] : {std::pair{kABFirstNamePhoneticProperty, kPhoneticFirst},
                                            std::pair{kABLastNamePhoneticProperty, kPhoneticLast}}) {
    const QString text = person.values.value(property);
    if (!text.isEmpty()) e_vcard_util_set_x_attribute(card, attribute, text.toUtf8().constData());
  }
  // A property the person lacks gives an empty list here, and nothing is appended.
  appendValues(card, EVC_EMAIL, emailLabels(), person.multiValues.value(kABEmailProperty));
  appendValues(card, EVC_TEL, phoneLabels(), person.multiValues.value(kABPhoneProperty));
  return contact;
}

}  // namespace kc::VCardPerson
