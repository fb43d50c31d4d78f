#include "adapters/MacMailFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>

#include "Paths.h"
#include "Plist.h"
#include "adapters/KCThunderbirdDecoding.h"
#include "core/KCConstants.h"
#include "core/KCManager.h"

namespace kc {
namespace {

const QString kMailboxSuffix = QStringLiteral(".mbox");

class MailboxFolder : public MailMailbox {
 public:
  explicit MailboxFolder(QStringList files) : files_(std::move(files)) {}
  qsizetype messageCount() override { return files_.size(); }
  MailMessage messageAt(qsizetype index) override { return MacMailFolders::messageAtPath(files_.at(index)); }

 private:
  const QStringList files_;
};

// The message files of one mailbox, by message number.
QStringList messageFiles(const QString& mailbox) {
  QList<std::pair<qint64, QString>> numbered;
  QStringList folders{mailbox};
  while (!folders.isEmpty()) {
    const QDir dir(folders.takeFirst());
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
      if (entry.isDir() && !entry.isSymLink()) {
        if (!entry.fileName().endsWith(kMailboxSuffix, Qt::CaseInsensitive)) folders.append(entry.filePath());
      } else if (entry.isFile() && entry.fileName().endsWith(QLatin1String(".emlx"), Qt::CaseInsensitive)) {
        numbered.append({entry.fileName().section(u'.', 0, 0).toLongLong(), entry.filePath()});
      }
    }
  }
  std::sort(numbered.begin(), numbered.end());
  QStringList files;
  for (const auto& [number, file] : numbered) files.append(file);
  return files;
}

class AccountFolder : public MailAccount {
 public:
  explicit AccountFolder(QString folder) : folder_(std::move(folder)) {}
  QList<std::shared_ptr<MailMailbox>> mailboxes() override {
    QStringList names =
        QDir(folder_).entryList({QLatin1String("*") + kMailboxSuffix}, QDir::Dirs | QDir::NoDotAndDotDot,
                                QDir::Name | QDir::IgnoreCase);
    std::stable_partition(names.begin(), names.end(), [](const QString& name) {
      return name.compare(QLatin1String("INBOX") + kMailboxSuffix, Qt::CaseInsensitive) == 0;
    });
    QList<std::shared_ptr<MailMailbox>> mailboxes;
    for (const QString& name : names)
      mailboxes.append(std::make_shared<MailboxFolder>(messageFiles(QDir(folder_).filePath(name))));
    return mailboxes;
  }

 private:
  const QString folder_;
};

// The header fields of a message, unfolded, by lower-case name; the first of a name wins.
QMap<QString, QByteArray> headerFields(const QByteArray& message) {
  QMap<QString, QByteArray> fields;
  QByteArray name;
  QByteArray value;
  const auto keep = [&] {
    if (!name.isEmpty() && !fields.contains(QString::fromLatin1(name)))
      fields.insert(QString::fromLatin1(name), value.trimmed());
  };
  for (QByteArray line : message.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) break;
    if (line.startsWith(' ') || line.startsWith('\t')) {
      value += ' ' + line.trimmed();
      continue;
    }
    keep();
    const qsizetype colon = line.indexOf(':');
    name = colon > 0 ? line.left(colon).trimmed().toLower() : QByteArray();
    value = colon > 0 ? line.mid(colon + 1) : QByteArray();
  }
  keep();
  return fields;
}

}  // namespace

QList<std::shared_ptr<MailAccount>> MacMailFolders::accounts() {
  const QVariantMap& paths = KCManager::preferencePaths();
  const QString accountsFile = paths.value(QString::fromLatin1(kKCMailAccountsPath)).toString();
  if (accountsFile.isEmpty() || !QFileInfo::exists(accountsFile)) return {};
  const QString mailFolder =
      Paths::resolveCaseInsensitive(KCManager::userLibraryPath() + QStringLiteral("/mail/v2"));

  QList<std::shared_ptr<MailAccount>> accounts;
  const QVariantMap plist = Plist::readFile(accountsFile).toMap();
  for (const QVariant& item : plist.value(QStringLiteral("MailAccounts")).toList()) {
    const QVariantMap account = item.toMap();
    const QString type = account.value(QStringLiteral("AccountType")).toString();
    QString prefix;
    if (type == QLatin1String("POPAccount"))
      prefix = QStringLiteral("POP");
    else if (type == QLatin1String("IMAPAccount"))
      prefix = QStringLiteral("IMAP");
    else
      continue;
    const QString folderName = QStringLiteral("%1-%2@%3")
                                   .arg(prefix, account.value(QStringLiteral("Username")).toString(),
                                        account.value(QStringLiteral("Hostname")).toString());
    accounts.append(std::make_shared<AccountFolder>(QDir(mailFolder).filePath(folderName)));
  }
  return accounts;
}

MailMessage MacMailFolders::messageAtPath(const QString& path) {
  MailMessage message;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return message;
  const QByteArray contents = file.readAll();
  const qsizetype firstLineEnd = contents.indexOf('\n');
  if (firstLineEnd < 0) return message;
  bool isNumber = false;
  const qsizetype length = contents.left(firstLineEnd).trimmed().toLongLong(&isNumber);
  if (!isNumber || length < 0 || length > contents.size() - firstLineEnd - 1) return message;
  const QByteArray body = contents.mid(firstLineEnd + 1, length);

  const QMap<QString, QByteArray> fields = headerFields(body);
  if (fields.contains(QStringLiteral("subject")))
    message.subject =
        KCThunderbirdDecoding::mimeDecode(QString::fromUtf8(fields.value(QStringLiteral("subject"))));
  if (fields.contains(QStringLiteral("from")))
    message.sender =
        KCThunderbirdDecoding::mimeDecode(QString::fromUtf8(fields.value(QStringLiteral("from"))));
  const QDateTime sent =
      QDateTime::fromString(QString::fromLatin1(fields.value(QStringLiteral("date"))), Qt::RFC2822Date);
  if (sent.isValid()) message.dateSent = sent;

  const QVariant received =
      Plist::fromData(contents.mid(firstLineEnd + 1 + length)).toMap().value(QStringLiteral("date-received"));
  if (received.isValid() && received.canConvert<qint64>())
    message.dateReceived = QDateTime::fromSecsSinceEpoch(received.toLongLong(), QTimeZone::utc());
  return message;
}

}  // namespace kc
