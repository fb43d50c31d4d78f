#include "adapters/MacMailFolders.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTimeZone>

#include "Plist.h"
#include "QtTestPrinters.h"
#include "adapters/KCMail.h"
#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

// A message file as Mail writes it: the length, the message, the property list.
QByteArray emlx(const QByteArray& message, std::optional<qint64> dateReceived) {
  QVariantMap attributes{{"flags", 8590195713LL}};
  if (dateReceived) attributes.insert("date-received", *dateReceived);
  return QByteArray::number(message.size()) + '\n' + message + Plist::toData(attributes, Plist::Format::Xml);
}

class MacMailFoldersTest : public ::testing::Test {
 protected:
  MacMailFoldersTest() {
    home.writePlist(
        "Library/Mail/V2/MailData/Accounts.plist",
        {{"MailAccounts",
          QVariantList{
              QVariantMap{{"AccountType", "RSSAccount"}, {"Username", "feeds"}, {"Hostname", "x"}},
              QVariantMap{
                  {"AccountType", "IMAPAccount"}, {"Username", "alice"}, {"Hostname", "imap.example.com"}},
              QVariantMap{
                  {"AccountType", "POPAccount"}, {"Username", "bob"}, {"Hostname", "pop.example.net"}},
          }}});
  }
  void writeMessage(const QString& relative, const QByteArray& message, std::optional<qint64> received = {}) {
    home.writeFile("Library/Mail/V2/IMAP-alice@imap.example.com/" + relative, emlx(message, received));
  }

  testing::SettingsTestHome home;
};

TEST_F(MacMailFoldersTest, AccountsMailboxesAndMessagesInMailsOrder) {
  writeMessage("Archive.mbox/Messages/1.emlx", "Subject: archived\n\nx\n");
  writeMessage("INBOX.mbox/Messages/10.emlx", "Subject: ten\n\nx\n");
  writeMessage("INBOX.mbox/Messages/2.partial.emlx", "Subject: two\n\nx\n");
  writeMessage("INBOX.mbox/Work.mbox/Messages/1.emlx", "Subject: nested\n\nx\n");
  writeMessage("INBOX.mbox/Messages/1.emlx",
               "From: =?UTF-8?B?SsO2cmc=?= <joerg@example.com>\r\n"
               "Subject: Hello\r\n  again\r\n"
               "Date: Thu, 01 Jan 2026 09:00:00 +0900\r\n\r\nSubject: not a header\r\n",
               1767225660);
  home.writeFile("Library/Mail/V2/IMAP-alice@imap.example.com/INBOX.mbox/Messages/3.emlx", "garbage");

  MacMailFolders folders;
  const auto accounts = folders.accounts();
  ASSERT_EQ(accounts.size(), 2);
  EXPECT_TRUE(accounts[1]->mailboxes().isEmpty());
  const auto mailboxes = accounts[0]->mailboxes();
  ASSERT_EQ(mailboxes.size(), 2);
  ASSERT_EQ(mailboxes[0]->messageCount(), 4);
  EXPECT_EQ(mailboxes[1]->messageAt(0).subject, "archived");

  const MailMessage first = mailboxes[0]->messageAt(0);
  EXPECT_EQ(first.subject, "Hello again");
  EXPECT_EQ(first.sender, "Jörg <joerg@example.com>");
  EXPECT_EQ(first.dateSent, QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()));
  EXPECT_EQ(first.dateReceived, QDateTime(QDate(2026, 1, 1), QTime(0, 1), QTimeZone::utc()));
  EXPECT_EQ(mailboxes[0]->messageAt(1).subject, "two");
  const MailMessage unreadable = mailboxes[0]->messageAt(2);
  EXPECT_FALSE(unreadable.subject || unreadable.sender || unreadable.dateSent || unreadable.dateReceived);
  EXPECT_EQ(mailboxes[0]->messageAt(3).subject, "ten");
  EXPECT_FALSE(mailboxes[0]->messageAt(3).dateReceived);
}

TEST_F(MacMailFoldersTest, TheMailAdapterSummarisesTheFirstMailboxOfTheSystemsMail) {
  writeMessage("INBOX.mbox/Messages/1.emlx",
               "Subject: Hi\nFrom: a@example.com\nDate: Fri, 02 Jan 2026 03:04:05 +0000\n\n", 1767323045);
  const QVariantList expected{QVariantMap{{"subject", "Hi"},
                                          {"sender", "a@example.com"},
                                          {"sent_date", "2026-01-02T03:04:05+0000"},
                                          {"received_date", "2026-01-02T03:04:05+0000"}}};
  KCMail mail;
  EXPECT_EQ(QJsonDocument::fromVariant(mail.summaryObject()).toJson(),
            QJsonDocument::fromVariant(expected).toJson());
}

TEST(MacMailFoldersAbsentTest, NoMailFoldersGiveNoAccounts) {
  testing::SettingsTestHome home;
  EXPECT_TRUE(MacMailFolders().accounts().isEmpty());
  EXPECT_TRUE(KCMail().summaryObject().toList().isEmpty());
}

}  // namespace
}  // namespace kc
