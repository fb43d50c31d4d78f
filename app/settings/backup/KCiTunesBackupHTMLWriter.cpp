/*
 * Builds one HTML page per device backup record. write() takes the list under "backup" out of the
 * exported object and hands control to the base class, and buildHTMLAtIndex() fills the template's
 * placeholders from the record at its index.
 */
#include "backup/KCiTunesBackupHTMLWriter.h"

#include "adapters/KCDictionaryExtensions.h"
#include "core/KCDateExtensions.h"

namespace kc {
namespace {

// Placeholder and the member of the backup record it shows.
constexpr const char* kPlaceholders[][2] = {
    {"{$device_name}", "Device Name"},
    {"{$display_name}", "Display Name"},
    {"{$phone_number}", "Phone Number"},
    {"{$product_name}", "Product Type"},
    {"{$ios_version}", "Product Version"},
    {"{$buid_version}", "Build Version"},
    {"{$serial_number}", "Serial Number"},
    {"{$udid}", "Unique Identifier"},
    {"{$iccid}", "ICCID"},
    {"{$imei}", "IMEI"},
};

}  // namespace

bool KCiTunesBackupHTMLWriter::write() {
  if (!containsPayloadKey(QStringLiteral("backup"))) return false;
  setArray(object().value(QStringLiteral("backup")).toList());
  return KCDetailHTMLWriter::write();
}

bool KCiTunesBackupHTMLWriter::buildHTMLAtIndex(qsizetype index) {
  const QVariantMap backup = array().value(index).toMap();
  setJQueryString();
  setPageHeading("KCSettingTypeiTunesBackup");
  // The body piece has to be inserted first: the placeholders replaced below stand in it, and
  // earlier there would be nothing to replace.
  replaceStringWithTemplateName(QStringLiteral("{$body}"), QStringLiteral("itunes-backup-body"));
  for (const auto& [placeholder, member] : kPlaceholders)
    replaceString(escaped(KCExtensions::stringForKey(backup, QString::fromLatin1(member))),
                  QString::fromLatin1(placeholder));
  const QDateTime date = KCExtensions::dateFromISO8601String(
      KCExtensions::stringForKey(backup, QStringLiteral("Last Backup Date")).toString());
  // A missing or unreadable date blanks the field, so that the raw placeholder does not show on
  // the page.
  replaceString(date.isValid() ? escaped(KCExtensions::dateTimeString(date)) : QStringLiteral(""),
                QStringLiteral("{$backup_date}"));
  return true;
}

}  // namespace kc
