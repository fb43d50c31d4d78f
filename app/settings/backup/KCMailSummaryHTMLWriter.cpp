/*
 * Builds the summary as a single table page, although its base class makes detail pages. The
 * constructor selects the table template, write() goes to the one-page writer, and buildHTML()
 * fills the program's name and one row per message.
 */
#include "backup/KCMailSummaryHTMLWriter.h"

#include "adapters/KCDictionaryExtensions.h"
#include "core/KCDateExtensions.h"

namespace kc {
namespace {

using KCExtensions::stringForKey;

// The ISO 8601 date of the member as date-time text; "" when missing or unreadable.
QString dateText(const QVariantMap& message, const QString& key) {
  const QDateTime date = KCExtensions::dateFromISO8601String(stringForKey(message, key).toString());
  return date.isValid() ? KCExtensions::dateTimeString(date) : QStringLiteral("");
}

}  // namespace

KCMailSummaryHTMLWriter::KCMailSummaryHTMLWriter() {
  setTemplateName(QString::fromLatin1(kKCHTMLTemplateTable));
}

// Bypasses KCDetailHTMLWriter::write(), which would make a page per message.
bool KCMailSummaryHTMLWriter::write() { return KCHTMLWriter::write(); }

bool KCMailSummaryHTMLWriter::buildHTML() {
  // The exporter must have set the mailer type by now; with the initial -1 neither line replaces
  // the placeholder.
  if (mailerType() == 0) replaceString(QStringLiteral("Mail"), QStringLiteral("{$application}"));
  if (mailerType() == 1) replaceString(QStringLiteral("Thunderbird"), QStringLiteral("{$application}"));
  return buildTableHTML("summary", "mail-summay-head", "KCSettingTypeMailSummary", /*withJQuery=*/false,
                        /*withRowIds=*/false, [](const QVariantMap& message) {
                          // The cells follow the column order of the head piece: subject, sender,
                          // sent, received.
                          return tableCell(escaped(stringForKey(message, "subject"))) +
                                 tableCell(escaped(stringForKey(message, "sender"))) +
                                 tableCell(escaped(dateText(message, "sent_date"))) +
                                 tableCell(escaped(dateText(message, "received_date")));
                        });
}

}  // namespace kc
