// Chromium's cookies restored on another computer: a profile made by Chromium in one home whose
// keyring holds its "Chromium Safe Storage" secret (so its cookie values are "v11"), restored
// into a second home with a keyring of its own, and read back there by Chromium itself. Each home
// has a session bus of its own with gnome-keyring-daemon on it; this process, the restoring
// computer, is on the second one.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "QtTestPrinters.h"
#include "TestEnvironment.h"
#include "adapters/ChromeCookieValues.h"
#include "backup/KCRestoreArchiverFactory.h"
#include "backup/KCZipArchiver.h"
#include "core/KCConstants.h"
#include "sqlite/FMDatabase.h"
#include "sqlite/FMDatabaseQueue.h"
#include "sqlite/FMResultSet.h"
#include "testsupport/RealProfiles.h"
#include "testsupport/SettingsTestHome.h"
#include "testsupport/SucceededAssertion.h"

namespace kc {
namespace {

using testing::Succeeded;

constexpr int kLimitMs = 90000;

// A session bus of its own with gnome-keyring-daemon's secret service on it, its login keyring
// unlocked and kept in the home.
class PrivateKeyring {
 public:
  explicit PrivateKeyring(QString home) : home_(std::move(home)) {
    QDir().mkpath(home_ + "/runtime");
    QFile::setPermissions(home_ + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!bus_.waitForReadyRead(10000)) return;
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    keyring_.setProcessEnvironment(environment());
    keyring_.start("gnome-keyring-daemon", {"--foreground", "--components=secrets", "--unlock"});
    // It reads the password until the end of its input before it starts the service.
    if (!keyring_.waitForStarted()) return;
    keyring_.write("keyring password");
    keyring_.waitForBytesWritten();
    keyring_.closeWriteChannel();
    for (int tries = 0; tries < 100 && !ready_; ++tries) {
      ready_ = run("dbus-send",
                   {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"})
                   .contains("boolean true");
      if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~PrivateKeyring() {
    for (QProcess* process : {&keyring_, &bus_}) {
      process->kill();
      process->waitForFinished();
    }
  }
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  bool ready() const { return ready_; }
  // What went wrong when it is not ready.
  std::string failure() {
    return (address_ + " " + QString::fromUtf8(bus_.readAllStandardError() + keyring_.readAll() +
                                               keyring_.readAllStandardError()))
        .toStdString();
  }
  const QString& address() const { return address_; }
  // What Chromium keeps in this keyring for its cookies; empty when nothing.
  QByteArray chromiumPassword() const { return run("secret-tool", {"lookup", "application", "chromium"}); }
  // Headless Chromium on the home's profile, keeping its secrets in this keyring: the page as it
  // loaded it.
  QByteArray chromiumPage(const QString& url) const {
    QStringList arguments = testing::chromiumArguments(home_);
    arguments.replaceInStrings("--password-store=basic", "--password-store=gnome-libsecret");
    return run(*testing::findProgram("chromium"), arguments << "--dump-dom" << url);
  }

 private:
  QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) environment.remove(name);
    environment.insert("HOME", home_);
    environment.insert("XDG_CONFIG_HOME", home_ + "/.config");
    environment.insert("XDG_DATA_HOME", home_ + "/.local/share");
    environment.insert("XDG_CACHE_HOME", home_ + "/.cache");
    environment.insert("XDG_RUNTIME_DIR", home_ + "/runtime");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    return environment;
  }
  QByteArray run(const QString& program, const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    if (!process.waitForFinished(kLimitMs)) {
      process.kill();
      process.waitForFinished();
      return {};
    }
    return process.readAllStandardOutput();
  }

  const QString home_;
  QProcess bus_;
  QProcess keyring_;
  QString address_;
  bool ready_ = false;
};

// The first three bytes of each cookie's encrypted value, by cookie name.
QMap<QString, QString> valuePrefixes(const QString& profile) {
  QMap<QString, QString> prefixes;
  FMDatabaseQueue queue(profile + "/Default/Cookies");
  queue.inDatabase([&](FMDatabase& db) {
    auto rows = db.executeQuery("SELECT name, encrypted_value FROM cookies");
    while (rows && rows->next())
      prefixes.insert(rows->stringForColumnIndex(0),
                      QString::fromLatin1(rows->dataForColumnIndex(1).left(3)));
  });
  return prefixes;
}

TEST(ChromiumCookiesElsewhere, AreEncryptedAgainWithTheKeyringThereAndChromiumReadsThem) {
  for (const char* program : {"chromium", "gnome-keyring-daemon", "dbus-daemon", "secret-tool"}) {
    if (testing::findProgram(program)) continue;
    if (testing::runningUnderCI()) FAIL() << program << " is not installed";
    GTEST_SKIP() << program << " is not installed";
  }
  testing::LoopbackPages pages;

  // Computer A: Chromium visits two pages; its keyring's secret encrypts the values.
  QTemporaryDir computerA;
  PrivateKeyring keyringA(computerA.path());
  ASSERT_TRUE(keyringA.ready()) << keyringA.failure();
  for (const char* page : {"cone", "ctwo"}) ASSERT_FALSE(keyringA.chromiumPage(pages.url(page)).isEmpty());
  const QString profileA = computerA.path() + "/.config/chromium";
  ASSERT_EQ(valuePrefixes(profileA), (QMap<QString, QString>{{"c_cone", "v11"}, {"c_ctwo", "v11"}}));

  // Computer B, this process: its own home and keyring, Chromium never opened.
  testing::SettingsTestHome home;
  PrivateKeyring keyringB(home.path(""));
  ASSERT_TRUE(keyringB.ready()) << keyringB.failure();
  const testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", keyringB.address().toStdString());

  // The item A's backup made: the archive of the folder, and the values as A read them.
  const QString item = home.path("item");
  KCZipArchiver zip;
  zip.setTargetPath(profileA);
  zip.setArchiveFilePath(QDir(item).filePath(kKCBackupFileName));
  ASSERT_TRUE(Succeeded(zip.archive()));
  KCChromeCookieCipher cipherA([&] { return std::optional<QByteArray>(keyringA.chromiumPassword()); });
  int undecryptable = 0;
  const QVariantList values = ChromeCookieValues::read(profileA, cipherA, undecryptable);
  EXPECT_EQ(undecryptable, 0);
  ASSERT_EQ(values.size(), 2);
  ASSERT_TRUE(ChromeCookieValues::save(item, values));

  const auto restore = [&] {
    KCContext context = KCContext::contextWithString("20261215090000_m_0011_Chromium_156");
    context.setSettingType(KCSettingTypeBrowser);
    const auto archiver = KCRestoreArchiverFactory::archiverWithContext(context);
    archiver->setBasePath(item);
    return archiver->restore();
  };
  const QString profileB = home.path(".config/chromium");
  // Without a secret of B's Chromium yet, the values go as Chromium writes them without one; once
  // Chromium ran on B, with B's secret.
  for (const char* expectedPrefix : {"v10", "v11"}) {
    SCOPED_TRACE(expectedPrefix);
    ASSERT_TRUE(Succeeded(restore()));
    EXPECT_EQ(valuePrefixes(profileB),
              (QMap<QString, QString>{{"c_cone", expectedPrefix}, {"c_ctwo", expectedPrefix}}));
    const QByteArray page = keyringB.chromiumPage(pages.url("echo"));
    EXPECT_TRUE(page.contains("c_cone=v_cone")) << page.toStdString();
    EXPECT_TRUE(page.contains("c_ctwo=v_ctwo")) << page.toStdString();
    EXPECT_NE(keyringB.chromiumPassword(), keyringA.chromiumPassword());
  }

  // An item without the values (made before they were kept): the cookies cannot be read on B, and
  // the item says so.
  QFile::remove(QDir(item).filePath(ChromeCookieValues::kFileName));
  EXPECT_FALSE(Succeeded(restore()));
}

}  // namespace
}  // namespace kc
