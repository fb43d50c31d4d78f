#include "adapters/KCChrome.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include "AppLog.h"
#include "FileManagerUtil.h"
#include "adapters/KCException.h"
#include "sqlite/FMDatabase.h"
#include "sqlite/FMDatabaseQueue.h"
#include "testsupport/BrowserTestData.h"
#include "testsupport/SettingsTestHome.h"

namespace kc {
namespace {

using testing::expectedJsonText;
using testing::installBrowserTestData;
using testing::jsonText;

// Encrypts a value the way Chrome does for "v11" with the given secret-store password.
QByteArray v11Value(const QByteArray& password, const QString& host, const QByteArray& value) {
  unsigned char key[16];
  PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                         reinterpret_cast<const unsigned char*>("saltysalt"), 9, 1, 16, key);
  const QByteArray plain = QCryptographicHash::hash(host.toUtf8(), QCryptographicHash::Sha256) + value;
  QByteArray out(plain.size() + 16, '\0');
  int written = 0;
  int last = 0;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key,
                     reinterpret_cast<const unsigned char*>("                "));
  EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                    reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
  EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + written, &last);
  EVP_CIPHER_CTX_free(context);
  out.truncate(written + last);
  return "v11" + out;
}

class ChromeTest : public ::testing::Test {
 protected:
  QString profile(const QString& relative) const {
    return home.path(".config/google-chrome/Default/" + relative);
  }
  void install(const QString& name, const QString& relative) {
    ASSERT_TRUE(installBrowserTestData("chrome/Default/" + name, profile(relative)));
  }
  void execute(const QString& file, const QString& sql, const QVariantList& arguments = {}) {
    FMDatabaseQueue queue(file);
    bool done = false;
    queue.inDatabase([&](FMDatabase& db) { done = db.executeUpdate(sql, arguments); });
    ASSERT_TRUE(done) << sql.toStdString();
  }
  QVariantMap bookmarksFile() const {
    QFile file(profile("Bookmarks"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).toVariant().toMap();
  }

  testing::SettingsTestHome home;
};

TEST_F(ChromeTest, MissingFilesGiveEmptyPayloads) {
  KCChrome chrome;
  EXPECT_EQ(chrome.bookmarksObject(), QVariant(QVariantList{}));
  EXPECT_EQ(chrome.cookieObject(), QVariant(QVariantList{}));
  EXPECT_EQ(chrome.historyObject(), QVariant(QVariantList{}));
  EXPECT_FALSE(chrome.loadBookmarksObject(QVariantList{}));
}

TEST_F(ChromeTest, ExportsChromiumsOwnFiles) {
  install("Bookmarks", "Bookmarks");
  install("History", "History");
  install("Cookies", "Network/Cookies");
  KCChrome chrome([] { return std::nullopt; });
  EXPECT_EQ(jsonText(chrome.bookmarksObject()), expectedJsonText("chrome/bookmarks.json"));
  EXPECT_EQ(jsonText(chrome.cookieObject()), expectedJsonText("chrome/cookies.json"));
  EXPECT_EQ(jsonText(chrome.historyObject()), expectedJsonText("chrome/history.json"));
}

TEST_F(ChromeTest, CookiesFallBackToTheProfileFolder) {
  install("Cookies", "Cookies");
  KCChrome chrome([] { return std::nullopt; });
  EXPECT_EQ(jsonText(chrome.cookieObject()), expectedJsonText("chrome/cookies.json"));
}

TEST_F(ChromeTest, V11ValuesNeedTheSecretStorePassword) {
  install("Cookies", "Network/Cookies");
  const QString file = profile("Network/Cookies");
  const QString insert = QStringLiteral(
      "INSERT INTO cookies (creation_utc, host_key, top_frame_site_key, name, value, encrypted_value, path,"
      " expires_utc, is_secure, is_httponly, last_access_utc, has_expires, is_persistent, priority, samesite,"
      " source_scheme, source_port, last_update_utc, source_type, has_cross_site_ancestor)"
      " VALUES (0, ?, '', ?, '', ?, '/', 0, 0, 0, 0, 1, 1, 1, 0, 0, 80, 0, 0, 0)");
  execute(file, insert,
          {".keyring.example", "first", v11Value("fixture-secret", ".keyring.example", "secret one")});
  execute(file, insert,
          {".keyring.example", "second", v11Value("fixture-secret", ".keyring.example", "two")});

  const auto values = [](const QVariant& cookies) {
    QStringList list;
    for (const QVariant& cookie : cookies.toList()) list << cookie.toMap().value("value").toString();
    return list;
  };
  KCChrome withKey([] { return std::optional<QByteArray>("fixture-secret"); });
  EXPECT_EQ(values(withKey.cookieObject()), (QStringList{"kept-value", "from-server", "secret one", "two"}));

  AppLog::Capture log;
  KCChrome withoutKey([] { return std::nullopt; });
  EXPECT_EQ(values(withoutKey.cookieObject()), (QStringList{"kept-value", "from-server", "", ""}));
  EXPECT_EQ(log.lines().filter("without a key").size(), 1);

  KCChrome wrongKey([] { return std::optional<QByteArray>("another"); });
  EXPECT_EQ(values(wrongKey.cookieObject()), (QStringList{"kept-value", "from-server", "", ""}));
}

TEST_F(ChromeTest, HistoryIsReadFromAPrivateCopyThatIsRemoved) {
  install("History", "History");
  execute(
      profile("History"),
      "INSERT INTO urls (url, title, visit_count, last_visit_time) VALUES ('https://a.example/', NULL, 4, "
      "13000000000000000)");
  // A file left where copies were once made must play no part.
  ASSERT_TRUE(QFile::copy(profile("History"), profile("History_forbackupurltemp")));

  KCChrome chrome;
  const QVariantList history = chrome.historyObject().toList();
  ASSERT_EQ(history.size(), 4);
  EXPECT_EQ(jsonText(history.last()), jsonText(QVariantMap{{"url", "https://a.example/"},
                                                           {"title", "https://a.example/"},
                                                           {"visited_date", "2012-12-14T23:06:40+0000"},
                                                           {"visit_count", 4}}));
  EXPECT_TRUE(QDir(Util::temporaryDirectory()).isEmpty());
}

// A database that exists but cannot be read is a failure, not an empty list.
TEST_F(ChromeTest, AnUnreadableHistoryIsAFailure) {
  QDir().mkpath(profile("History"));  // exists, but cannot be copied
  KCChrome chrome;
  EXPECT_THROW(chrome.historyObject(), KCException);
}

TEST_F(ChromeTest, ImportAppendsOneFolderToTheBarWithIdsInPreOrder) {
  install("Bookmarks", "Bookmarks");
  QVariantMap file = bookmarksFile();
  QVariantMap roots = file.value("roots").toMap();
  QVariantMap other = roots.value("other").toMap();
  QVariantList otherChildren = other.value("children").toList();
  QVariantMap page = otherChildren[0].toMap();
  page.insert("id", "250");
  otherChildren[0] = page;
  other.insert("children", otherChildren);
  roots.insert("other", other);
  file.insert("roots", roots);
  QFile out(profile("Bookmarks"));
  ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
  out.write(QJsonDocument::fromVariant(file).toJson());
  out.close();

  KCChrome chrome;
  EXPECT_EQ(chrome.bookmarksMaxId(), 250u);
  const QVariantList payload{
      QVariantMap{{"type", "folder"},
                  {"title", "A"},
                  {"children", QVariantList{QVariantMap{
                                   {"type", "url"}, {"title", "x"}, {"url", "https://x.example/"}}}}},
      QVariantMap{{"type", "url"}, {"title", "y"}, {"url", "https://y.example/"}},
      QVariantMap{{"type", "separator"}},
  };
  ASSERT_TRUE(chrome.loadBookmarksObject(payload));
  EXPECT_EQ(chrome.id(), 254u);

  const QVariantList bar =
      bookmarksFile().value("roots").toMap().value("bookmark_bar").toMap().value("children").toList();
  ASSERT_EQ(bar.size(), 3);
  const QVariantMap folder = bar.last().toMap();
  EXPECT_EQ(folder.value("name"), chrome.importedBoomarkName());
  EXPECT_EQ(folder.value("id"), "251");
  const QVariantList children = folder.value("children").toList();
  ASSERT_EQ(children.size(), 3);
  EXPECT_EQ(children[0].toMap().value("id"), "252");
  EXPECT_EQ(children[0].toMap().value("children").toList()[0].toMap().value("id"), "253");
  EXPECT_EQ(children[1].toMap().value("id"), "254");
  EXPECT_EQ(children[1].toMap().value("url"), "https://y.example/");
  EXPECT_TRUE(children[2].toMap().isEmpty());
  EXPECT_EQ(QDir(profile("")).entryList({"Bookmarks-*"}).size(), 1);
}

TEST_F(ChromeTest, AnEmptyImportStillAddsItsFolderAndRefusalsDoNotWrite) {
  install("Bookmarks", "Bookmarks");
  KCChrome chrome;
  EXPECT_FALSE(chrome.loadBookmarksObject(QVariantMap{}));
  EXPECT_TRUE(QDir(profile("")).entryList({"Bookmarks-*"}).isEmpty());

  ASSERT_TRUE(chrome.loadBookmarksObject(QVariantList{}));
  const QVariantMap folder = bookmarksFile()
                                 .value("roots")
                                 .toMap()
                                 .value("bookmark_bar")
                                 .toMap()
                                 .value("children")
                                 .toList()
                                 .last()
                                 .toMap();
  EXPECT_EQ(folder.value("id"), "10");
  EXPECT_EQ(folder.value("children"), QVariant(QVariantList{}));
}

}  // namespace
}  // namespace kc
