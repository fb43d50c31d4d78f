/*
 * Describes one table row as a function of a person's map and leaves the page around it to the
 * base class's buildTableHTML().
 */
#include "backup/KCAddressBookHTMLWriter.h"

#include "adapters/KCDictionaryExtensions.h"

namespace kc {
namespace {

using KCExtensions::stringForKey;

QString joinedName(const QVariantMap& person, const QString& family, const QString& given) {
  // The two-argument arg() fills both places in one pass, so a "%2" inside a family name stays
  // text. The blank stays too when a part is empty: "Sato" and "" give "Sato ".
  return QStringLiteral("%1 %2").arg(stringForKey(person, family).toString(),
                                     stringForKey(person, given).toString());
}

// The member of the first entry of the list; "" when there is none.
QVariant firstMember(const QVariantMap& person, const QString& list, const QString& member) {
  // A missing key, or a value that is no list, also gives an empty list here.
  const QVariantList entries = person.value(list).toList();
  return entries.isEmpty() ? QVariant(QStringLiteral("")) : stringForKey(entries.first().toMap(), member);
}

}  // namespace

KCAddressBookHTMLWriter::KCAddressBookHTMLWriter() {
  setTemplateName(QString::fromLatin1(kKCHTMLTemplateTable));
}

bool KCAddressBookHTMLWriter::buildHTML() {
  return buildTableHTML("addressbook", "addressbook-head", "KCSettingTypeAddressbook", /*withJQuery=*/false,
                        /*withRowIds=*/false, [](const QVariantMap& person) {
                          // The text is escaped before tableCell() wraps it, so the cell's own
                          // markup is not escaped along with it.
                          return tableCell(escaped(joinedName(person, "familyName", "givenName"))) +
                                 tableCell(escaped(joinedName(person, "familyKana", "givenKana"))) +
                                 tableCell(escaped(firstMember(person, "emails", "address"))) +
                                 tableCell(escaped(firstMember(person, "phones", "number")));
                        });
}

}  // namespace kc
