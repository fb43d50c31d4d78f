#include "adapters/KCThunderbird.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <stdexcept>

#include "QtTestPrinters.h"
#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

QString json(const QVariant& payload) {
  return QString::fromUtf8(QJsonDocument::fromVariant(payload).toJson(QJsonDocument::Indented));
}

QString fixture(const QString& relative) {
  return QDir(QStringLiteral(KC_THUNDERBIRD_TESTDATA_DIR "/kcfixture.default")).filePath(relative);
}

QByteArray fixtureBytes(const QString& relative) {
  QFile file(fixture(relative));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QVariantMap summary(const QString& subject, const QString& sender, const QString& sent,
                    const QString& received) {
  return {{"subject", subject}, {"sender", sender}, {"sent_date", sent}, {"received_date", received}};
}

// Five rows of the message scope that are not messages, committed to the messages table the way
// Thunderbird appends a change to a summary file.
const QByteArray kFiveOtherRows =
    "\n@$${2A{@\n<(F000=not a message)>"
    "{1:^80 [F1(^81^F000)] [F2(^82^F000)] [F3(^86=6955b900)] [F4(^81=x)(^AE=6955b900)] [F5(^84=none)]}\n"
    "@$$}2A}@\n";

class ThunderbirdTest : public ::testing::Test {
 protected:
  QString profile(const QString& relative = {}) const {
    return home.path(".thunderbird/kcfixture.default/" + relative);
  }
  // The profile as Thunderbird wrote it, copied into the test home (its absolute folder paths
  // name the profile where it was made, which no longer exists).
  void installRealProfile() {
    QDirIterator files(fixture(""), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString file = files.next();
      home.writeFile(profile(QDir(fixture("")).relativeFilePath(file)),
                     fixtureBytes(QDir(fixture("")).relativeFilePath(file)));
    }
  }
  void writePrefs(const QByteArray& lines) { home.writeFile(profile("prefs.js"), lines); }
  std::unique_ptr<KCThunderbird> adapter() {
    auto thunderbird = KCThunderbird::create();
    EXPECT_TRUE(thunderbird);
    return thunderbird;
  }

  testing::SettingsTestHome home;
};

TEST_F(ThunderbirdTest, NoPreferenceFileGivesNoAdapter) {
  home.makeDir(".thunderbird/kcfixture.default");
  EXPECT_FALSE(KCThunderbird::create());
}

TEST_F(ThunderbirdTest, AccountsOfARealProfile) {
  installRealProfile();
  const QVariantList expected{
      QVariantMap{{"account_name", "alice"},
                  {"mail_address", "alice@example.com"},
                  {"pop_server", "pop.example.com"},
                  {"pop_port", "995"},
                  {"smtp_server", "smtp.example.com"},
                  {"smtp_port", "465"}},
      // An IMAP server's keys are the same; the local folders have no identity and no record.
      QVariantMap{{"account_name", "bob"},
                  {"mail_address", "bob@example.org"},
                  {"pop_server", "imap.example.org"},
                  {"pop_port", "993"},
                  {"smtp_server", "smtp.example.org"},
                  {"smtp_port", "587"}},
  };
  EXPECT_EQ(json(adapter()->accountObject()), json(expected));
}

TEST_F(ThunderbirdTest, AccountPreferencesAsWritten) {
  writePrefs(R"PREFS(// Mozilla User Preferences
user_pref("mail.account.account1.identities", "id1,id2");
user_pref("mail.account.account1.server", "server1");
user_pref("mail.account.account2.identities", "id3");
user_pref("mail.account.account2.server", "server2");
user_pref("mail.account.account3.identities", "id1");
user_pref("mail.account.account4.server", "server4");
user_pref("mail.identity.id1.smtpServer", "smtp1");
user_pref("mail.identity.id2.smtpServer", "smtp2");
user_pref("mail.server.server1.hostname", "imap.example.com");
user_pref("mail.server.server1.port", 993);
user_pref("mail.server.server1.name", "Alice \"Work\" (C:\\mail)");
user_pref("mail.server.server1.userName", "alice");
user_pref("mail.server.server2.hostname", "pop.example.com");
user_pref("mail.server.server2.userName", "");
user_pref("mail.smtp.defaultserver", "smtp2");
user_pref("mail.smtpserver.smtp1.hostname", "smtp.example.com");
user_pref("mail.smtpserver.smtp1.port", 465);
user_pref("mail.smtpserver.smtp2.hostname", "smtp.example.net");
user_pref("mailXsmtpserverXsmtp2.port", 1);
)PREFS");
  const QVariantList expected{
      // Of two identities the first, the default one, names the outgoing server; the quoted
      // name loses its quotes and escapes.
      QVariantMap{{"account_name", "alice"},
                  {"mail_address", R"(Alice "Work" (C:\mail))"},
                  {"pop_server", "imap.example.com"},
                  {"pop_port", "993"},
                  {"smtp_server", "smtp.example.com"},
                  {"smtp_port", "465"}},
      // An identity without its own outgoing server uses the default one; missing preferences
      // (an empty value included) give "", and the dots of a name match only dots.
      QVariantMap{{"account_name", ""},
                  {"mail_address", ""},
                  {"pop_server", "pop.example.com"},
                  {"pop_port", ""},
                  {"smtp_server", "smtp.example.net"},
                  {"smtp_port", ""}},
      // account3 has no server and account4 no identity: no records.
  };
  EXPECT_EQ(json(adapter()->accountObject()), json(expected));
}

TEST_F(ThunderbirdTest, SummaryOfARealProfileSkipsRowsThatAreNoMessages) {
  installRealProfile();
  QFile inbox(profile("Mail/pop.example.com/Inbox.msf"));
  ASSERT_TRUE(inbox.open(QIODevice::Append));
  inbox.write(kFiveOtherRows);
  inbox.close();

  const QVariantList records = adapter()->summaryObject().toList();
  ASSERT_EQ(records.size(), 30);
  EXPECT_EQ(json(records[0]), json(summary("Grüße aus Köln", "Jörg Müller <joerg@example.com>",
                                           "2026-01-01T00:00:00+0000", "2026-01-01T00:01:00+0000")));
  EXPECT_EQ(json(records[1]), json(summary("会議の件", "山田太郎 <yamada@example.jp>",
                                           "2026-01-01T01:00:00+0000", "2026-01-01T01:01:00+0000")));
  EXPECT_EQ(json(records[2]), json(summary("あ", "Carol <carol@example.com>", "2026-01-01T02:00:00+0000",
                                           "2026-01-01T02:01:00+0000")));
  // Without a Received header Thunderbird takes the sent date as the received one.
  EXPECT_EQ(json(records[3]), json(summary("Plain message 3", "Dave <dave3@example.com>",
                                           "2026-01-01T03:00:00+0000", "2026-01-01T03:00:00+0000")));
  EXPECT_EQ(records[29].toMap().value("subject"), "Plain message 29");
}

TEST_F(ThunderbirdTest, AHundredOfFiveHundredMessages) {
  installRealProfile();
  auto thunderbird = adapter();
  const QVariantList records =
      thunderbird->summaryArrayForPath(profile("Mail/Local Folders/Bulk.msf")).toList();
  ASSERT_EQ(records.size(), 100);
  EXPECT_EQ(json(records[0]),
            json(summary("Bulk", "b@example.com", "2026-01-01T00:00:00+0000", "2026-01-01T00:00:00+0000")));
  EXPECT_EQ(records[99].toMap().value("sent_date"), "2026-01-01T01:39:00+0000");

  // The IMAP inbox was never fetched: its messages table has no rows.
  EXPECT_TRUE(
      thunderbird->summaryArrayForPath(profile("ImapMail/imap.example.org/INBOX.msf")).toList().isEmpty());
}

TEST_F(ThunderbirdTest, TheAbortHandlerStopsTheScan) {
  installRealProfile();
  auto thunderbird = adapter();
  const QString bulk = profile("Mail/Local Folders/Bulk.msf");
  int asked = 0;
  thunderbird->setAbortHandler([&asked] { return ++asked > 10; });
  EXPECT_EQ(thunderbird->summaryArrayForPath(bulk).toList().size(), 10);
  EXPECT_EQ(asked, 11);

  thunderbird->setAbortHandler([] { return true; });
  EXPECT_TRUE(thunderbird->summaryObject().toList().isEmpty());

  thunderbird->setAbortHandler([]() -> bool { throw std::runtime_error("stopped"); });
  EXPECT_THROW(thunderbird->summaryArrayForPath(bulk), std::runtime_error);
}

TEST_F(ThunderbirdTest, TheSummaryComesFromTheInboxOfAServerFolderBeforeTheLocalFolders) {
  const QByteArray inbox = fixtureBytes("Mail/pop.example.com/Inbox.msf");
  const QByteArray bulk = fixtureBytes("Mail/Local Folders/Bulk.msf");
  home.writeFile(profile("Mail/Local Folders/Inbox.msf"), bulk);
  home.writeFile(profile("ImapMail/imap.example.org/Archives.msf"), bulk);
  home.writeFile(profile("ImapMail/imap.example.org/INBOX.msf"), inbox);
  writePrefs(QStringLiteral(R"(user_pref("mail.server.server1.directory", "%1");
user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/Gone");
user_pref("mail.server.server2.directory", "/nowhere/ImapMail/imap.example.org");
user_pref("mail.server.server2.directory-rel", "[ProfD]ImapMail/imap.example.org");
)")
                 .arg(profile("Mail/Local Folders"))
                 .toUtf8());
  EXPECT_EQ(adapter()->summaryObject().toList().size(), 30);

  // Only the local folders: their summary is used.
  writePrefs(QStringLiteral(R"(user_pref("mail.server.server1.directory", "%1");)")
                 .arg(profile("Mail/Local Folders"))
                 .toUtf8());
  EXPECT_EQ(adapter()->summaryObject().toList().size(), 100);

  // No folder (a directory-rel preference is not a directory), or a folder without summaries.
  writePrefs(R"(user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/Local Folders");)");
  EXPECT_TRUE(adapter()->summaryObject().toList().isEmpty());
  home.makeDir(".thunderbird/kcfixture.default/Mail/empty");
  writePrefs(R"(user_pref("mail.server.server1.directory-rel", "[ProfD]Mail/empty");
user_pref("mail.server.server1.directory", "/nowhere");)");
  EXPECT_TRUE(adapter()->summaryObject().toList().isEmpty());
}

TEST_F(ThunderbirdTest, HandWrittenSummaries) {
  writePrefs("");
  auto thunderbird = adapter();
  struct Case {
    const char* name;
    QByteArray mork;
    QVariantList expected;
  };
  const QList<Case> cases{
      {"missing file", {}, {}},
      {"no message table", "<(80=subject)(81=message-id)>{1:^90 [1(^80=a)(^81=b)]}", {}},
      {"columns missing or empty",
       "< <(a=c)> (80=message-id)(81=subject)(82=date)(83=dateReceived)>"
       "{1:^80 [1(^80=m1)(^82=)] [2(^80=m2)(^81=Hi)(^82=5316e100)(^83=5316e101)]}",
       {summary("", "", "", ""), summary("Hi", "", "2014-03-05T08:32:00+0000", "2014-03-05T08:32:01+0000")}},
      {"a cell that is not UTF-8 is left out",
       "< <(a=c)> (80=message-id)(81=subject)(82=sender)>{1:^80 [1(^80=m1)(^81=caf$E9)(^82=B$C3$B6b)]}",
       {summary("", "Böb", "", "")}},
      {"a defect keeps what came before it",
       "< <(a=c)> (80=message-id)>{1:^80 [1(^80=m1)]} ) {1:^80 [2(^80=m2)]}",
       {summary("", "", "", "")}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const QString file = home.path(QStringLiteral("msf/%1.msf").arg(test.name));
    if (!test.mork.isEmpty()) home.writeFile(QStringLiteral("msf/%1.msf").arg(test.name), test.mork);
    EXPECT_EQ(json(thunderbird->summaryArrayForPath(file)), json(test.expected));
  }
}

}  // namespace
}  // namespace kc
