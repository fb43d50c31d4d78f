/*
 * Turns the people of an address book into lists of records and back. Export walks the key table
 * for each stored person, writing single texts as strings and labelled values as lists of entries.
 * Import builds a person from each record, matches it by a byte key of its contents against the
 * people already stored, and adds those left unmatched before one save. Both directions read the
 * same static tables, so a change to a table changes export and import together.
 */
#include "adapters/KCAddressBook.h"

#include <QHash>

#include "AppLog.h"

namespace kc {
namespace {

// A label matches only by its exact text; anything else gives OTHER. That is why an OTHER entry
// labelled "Grandmother" keeps its label in labelOf: the label maps to OTHER, which equals the
// entry's type.
QString typeForLabel(const QMap<QString, QString>& types, const QString& label) {
  return types.value(label, QStringLiteral("OTHER"));
}

// Searches the table backwards. Its keys are sorted, so where several labels share a type word the
// smallest label wins; a new CUSTOM label that sorts before the main one would change what a bare
// CUSTOM becomes. OTHER is in neither table and so ends at the fallback.
QString labelForType(const QMap<QString, QString>& types, const QString& type, const char* fallback) {
  for (auto it = types.cbegin(); it != types.cend(); ++it)
    if (it.value() == type) return it.key();
  return QString::fromLatin1(fallback);
}

// The property alone decides the shape: the e-mail property gives "address" entries typed by the
// e-mail table, any other gives "number" entries typed by the phone table. The values keep their
// order, without which a re-import would not recognise the person.
QVariantList entriesOf(const QString& property, const QList<ABLabeledValue>& values) {
  const bool email = property == QLatin1String(kABEmailProperty);
  QVariantList entries;
  for (const ABLabeledValue& value : values)
    entries << QVariantMap{{"type", email ? KCAddressBook::emailTypeForLabel(value.label)
                                          : KCAddressBook::phoneTypeForLabel(value.label)},
                           {"label", value.label},
                           {email ? "address" : "number", value.value}};
  return entries;
}

// The entry's own label where it still names the entry's type (the address book it came from
// used it for that type); else the label the type word gives.
QString labelOf(const QVariantMap& entry, const QMap<QString, QString>& types,
                QString (*labelForType)(const QString&)) {
  // An entry without a type gives an empty word here. No label maps to that, so the entry ends
  // with the work label.
  const QString type = entry.value("type").toString();
  const QVariant label = entry.value("label");
  // The variant's type is checked because toString() would also turn a number into text: the label
  // 7 would become "7", map to OTHER and be kept for an OTHER entry.
  if (label.typeId() == QMetaType::QString && typeForLabel(types, label.toString()) == type)
    return label.toString();
  return labelForType(type);
}

// The entry's keys choose the table, not the property it is listed under. An entry with neither
// key is dropped, and so is an element that is no map, since toMap() then gives an empty one.
QList<ABLabeledValue> valuesOf(const QVariantList& entries) {
  QList<ABLabeledValue> values;
  for (const QVariant& element : entries) {
    const QVariantMap entry = element.toMap();
    if (entry.contains("number"))
      values << ABLabeledValue{labelOf(entry, KCAddressBook::phoneTypes(), &KCAddressBook::labelForPhoneType),
                               entry.value("number").toString()};
    else if (entry.contains("address"))
      values << ABLabeledValue{labelOf(entry, KCAddressBook::emailTypes(), &KCAddressBook::labelForEmailType),
                               entry.value("address").toString()};
  }
  return values;
}

// The person a record describes; properties without a value are left out, as a store leaves them.
ABPerson personOf(const QVariantMap& record) {
  ABPerson person;
  for (auto it = record.cbegin(); it != record.cend(); ++it) {
    // A key outside the table, such as "nickname", gives an empty property and is skipped without
    // failing the import.
    const QString property = KCAddressBook::properties().value(it.key());
    if (property.isEmpty()) continue;
    // The variant's type decides where the value goes: a list into multiValues, a text into
    // values. A value of another type is ignored.
    if (it->typeId() == QMetaType::QVariantList) {
      const QList<ABLabeledValue> values = valuesOf(it->toList());
      // The record {"givenName": "三郎", "phones": [], "familyKana": ""} thus gives a person with a
      // first name only, and has the same key as that person once stored.
      if (!values.isEmpty()) person.multiValues.insert(property, values);
    } else if (it->typeId() == QMetaType::QString && !it->toString().isEmpty()) {
      person.values.insert(property, it->toString());
    }
  }
  return person;
}

// Equal for two people exactly when they are equal (every property, value, label and order; a
// null text as an empty one, as QString compares them).
QByteArray contentsKey(const ABPerson& person) {
  QByteArray key;
  const auto add = [&key](const QString& text) {
    // The length in front keeps neighbouring texts apart: "ab", "c" is written as 2 "ab" 1 "c",
    // while "a", "bc" is written as 1 "a" 2 "bc". Without it both would give the same bytes.
    const qsizetype size = text.size();
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key.append(reinterpret_cast<const char*>(text.utf16()), size * qsizetype(sizeof(char16_t)));
  };
  const auto addCount = [&key](qsizetype count) {
    key.append(reinterpret_cast<const char*>(&count), sizeof count);
  };
  addCount(person.values.size());
  // The map is walked in key order, so the order in which the properties were set does not change
  // the key.
  for (auto it = person.values.cbegin(); it != person.values.cend(); ++it) {
    add(it.key());
    add(it.value());
  }
  addCount(person.multiValues.size());
  for (auto it = person.multiValues.cbegin(); it != person.multiValues.cend(); ++it) {
    add(it.key());
    addCount(it->size());
    for (const ABLabeledValue& value : *it) {
      add(value.label);
      add(value.value);
    }
  }
  return key;
}

// One element that is no map refuses the whole payload, before anything is added. An empty list
// passes.
bool isListOfRecords(const QVariant& payload) {
  if (payload.typeId() != QMetaType::QVariantList) return false;
  for (const QVariant& element : payload.toList())
    if (element.typeId() != QMetaType::QVariantMap) return false;
  return true;
}

}  // namespace

// The pointer may be null; export and import each check it before use.
KCAddressBook::KCAddressBook(std::shared_ptr<AddressBook> addressBook)
    : addressBook_(std::move(addressBook)) {}

const QMap<QString, QString>& KCAddressBook::properties() {
  static const QMap<QString, QString> table{{"givenName", kABFirstNameProperty},
                                            {"familyName", kABLastNameProperty},
                                            {"givenKana", kABFirstNamePhoneticProperty},
                                            {"familyKana", kABLastNamePhoneticProperty},
                                            {"emails", kABEmailProperty},
                                            {"phones", kABPhoneProperty}};
  return table;
}

// Derived from properties(), so a new key is added only there. Two keys must not share a property,
// or the later one would replace the earlier here.
const QMap<QString, QString>& KCAddressBook::reverseProperties() {
  static const QMap<QString, QString> table = [] {
    QMap<QString, QString> reverse;
    for (auto it = properties().cbegin(); it != properties().cend(); ++it)
      reverse.insert(it.value(), it.key());
    return reverse;
  }();
  return table;
}

const QMap<QString, QString>& KCAddressBook::emailTypes() {
  static const QMap<QString, QString> table{{kABEmailWorkLabel, "WORK"}, {kABEmailHomeLabel, "HOME"}};
  return table;
}

// Three labels share CUSTOM, so the type word alone cannot bring back an iPhone or pager label;
// the entry's own label does that on import.
const QMap<QString, QString>& KCAddressBook::phoneTypes() {
  static const QMap<QString, QString> table{
      {kABPhoneWorkLabel, "WORK"},        {kABPhoneHomeLabel, "HOME"},       {kABPhoneMobileLabel, "MOBILE"},
      {kABPhoneMainLabel, "CUSTOM"},      {kABPhoneiPhoneLabel, "CUSTOM"},   {kABPhonePagerLabel, "CUSTOM"},
      {kABPhoneHomeFAXLabel, "FAX_HOME"}, {kABPhoneWorkFAXLabel, "FAX_WORK"}};
  return table;
}

QString KCAddressBook::emailTypeForLabel(const QString& label) { return typeForLabel(emailTypes(), label); }
QString KCAddressBook::phoneTypeForLabel(const QString& label) { return typeForLabel(phoneTypes(), label); }
QString KCAddressBook::labelForEmailType(const QString& type) {
  return labelForType(emailTypes(), type, kABEmailWorkLabel);
}
QString KCAddressBook::labelForPhoneType(const QString& type) {
  return labelForType(phoneTypes(), type, kABPhoneWorkLabel);
}

std::optional<QVariantList> KCAddressBook::addressBookObject() const {
  if (!addressBook_) {
    KC_LOG("", "Failed to get the address book");
    return std::nullopt;
  }
  const QList<ABPerson> stored = addressBook_->people();
  // people() returns a plain list with no sign of failure, so the error is asked for before an
  // empty list is taken for an empty address book.
  if (const std::optional<Error> error = addressBook_->error()) {
    KC_LOG("", "%s", qUtf8Printable(error->description));
    return std::nullopt;
  }
  QVariantList people;
  for (const ABPerson& person : stored) {
    QVariantMap record;
    // Walks the key table, not the person's properties, so a property outside the table is left
    // out. A person with none of them still gives an empty record.
    for (auto it = properties().cbegin(); it != properties().cend(); ++it) {
      if (person.multiValues.contains(it.value()))
        record.insert(it.key(), entriesOf(it.value(), person.multiValues.value(it.value())));
      else if (person.values.contains(it.value()))
        record.insert(it.key(), person.values.value(it.value()));
    }
    people << record;
  }
  return people;
}

bool KCAddressBook::loadAddressBookObject(const QVariant& payload) const {
  if (!addressBook_ || !isListOfRecords(payload)) return false;
  // Each person there already matches one record at most, so that a person the payload holds twice
  // is there twice, and importing the payload again adds nobody. The people there are counted by
  // their whole contents, so that a record is looked up rather than compared with each of them.
  const QList<ABPerson> people = addressBook_->people();
  // Checked before anything is added: with an unread address book every record would look new.
  if (const std::optional<Error> error = addressBook_->error()) {
    KC_LOG("", "%s", qUtf8Printable(error->description));
    return false;
  }
  // Counts rather than a set: with one person stored twice the count is 2, two equal records take
  // one off each, and a third finds 0 and is added.
  QHash<QByteArray, qsizetype> present;
  for (const ABPerson& person : people) ++present[contentsKey(person)];
  for (const QVariant& element : payload.toList()) {
    // People added in this loop are not counted in present, so two equal records both go into an
    // empty address book.
    const ABPerson person = personOf(element.toMap());
    const auto same = present.find(contentsKey(person));
    if (same != present.end() && *same > 0)
      --*same;
    else
      addressBook_->addRecord(person);
  }
  if (addressBook_->save()) return true;
  if (const std::optional<Error> error = addressBook_->error())
    KC_LOG("", "%s", qUtf8Printable(error->description));
  // The import failed as a whole: running it again must add each person once, not twice.
  addressBook_->discardPending();
  return false;
}

}  // namespace kc
