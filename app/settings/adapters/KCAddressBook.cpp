#include "adapters/KCAddressBook.h"

#include "AppLog.h"

namespace kc {
namespace {

QString typeForLabel(const QMap<QString, QString>& types, const QString& label) {
  return types.value(label, QStringLiteral("OTHER"));
}

QString labelForType(const QMap<QString, QString>& types, const QString& type, const char* fallback) {
  for (auto it = types.cbegin(); it != types.cend(); ++it)
    if (it.value() == type) return it.key();
  return QString::fromLatin1(fallback);
}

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

QList<ABLabeledValue> valuesOf(const QVariantList& entries) {
  QList<ABLabeledValue> values;
  for (const QVariant& element : entries) {
    const QVariantMap entry = element.toMap();
    const QString type = entry.value("type").toString();
    if (entry.contains("number"))
      values << ABLabeledValue{KCAddressBook::labelForPhoneType(type), entry.value("number").toString()};
    else if (entry.contains("address"))
      values << ABLabeledValue{KCAddressBook::labelForEmailType(type), entry.value("address").toString()};
  }
  return values;
}

bool isListOfRecords(const QVariant& payload) {
  if (payload.typeId() != QMetaType::QVariantList) return false;
  for (const QVariant& element : payload.toList())
    if (element.typeId() != QMetaType::QVariantMap) return false;
  return true;
}

}  // namespace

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
  if (const std::optional<Error> error = addressBook_->error()) {
    KC_LOG("", "%s", qUtf8Printable(error->description));
    return std::nullopt;
  }
  QVariantList people;
  for (const ABPerson& person : stored) {
    QVariantMap record;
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
  for (const QVariant& element : payload.toList()) {
    const QVariantMap record = element.toMap();
    ABPerson person;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
      const QString property = properties().value(it.key());
      if (property.isEmpty()) continue;
      if (it->typeId() == QMetaType::QVariantList)
        person.multiValues.insert(property, valuesOf(it->toList()));
      else if (it->typeId() == QMetaType::QString)
        person.values.insert(property, it->toString());
    }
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
