/*
 * Turns the exported account list into detail pages: write() stores the list as the writer's
 * array, then the detail writer's own write() runs and buildHTMLAtIndex() fills the page of one
 * account.
 */
#include "backup/KCMailAccountHTMLWriter.h"

#include "adapters/KCDictionaryExtensions.h"

namespace kc {
namespace {

constexpr const char* kMembers[] = {"account_name", "mail_address", "pop_server", "pop_port",
                                    "pop_password", "smtp_server",  "smtp_port",  "smtp_password"};

// The member's value; an IMAP account of Mail names its incoming server "imap_…" instead of "pop_…".
QVariant valueOfMember(const QVariantMap& account, const QString& member) {
  // mid(4) drops "pop_", so a missing "pop_server" is looked up as "imap_server"; a "pop_" key
  // that is present wins.
  if (member.startsWith(QLatin1String("pop_")) && !KCExtensions::containsKey(account, member)) {
    const QString imap = QStringLiteral("imap_") + member.mid(4);
    if (KCExtensions::containsKey(account, imap)) return KCExtensions::stringForKey(account, imap);
  }
  return KCExtensions::stringForKey(account, member);
}

}  // namespace

bool KCMailAccountHTMLWriter::write() {
  if (!containsPayloadKey(QStringLiteral("account"))) return false;
  // Must precede the base write(), since buildHTMLAtIndex() takes its account from this array.
  setArray(object().value(QStringLiteral("account")).toList());
  return KCDetailHTMLWriter::write();
}

bool KCMailAccountHTMLWriter::buildHTMLAtIndex(qsizetype index) {
  const QVariantMap account = array().value(index).toMap();
  // The body goes in first: the placeholders replaced below belong to it.
  replaceStringWithTemplateName(QStringLiteral("{$body}"), QStringLiteral("mail-account-body"));
  setJQueryString();
  setPageHeading("KCSettingTypeMailAccount");
  for (const char* member : kMembers)
    replaceString(escaped(valueOfMember(account, QString::fromLatin1(member))),
                  QStringLiteral("{$%1}").arg(QString::fromLatin1(member)));
  return true;
}

}  // namespace kc
