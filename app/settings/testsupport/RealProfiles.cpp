/*
 * Makes browser and mail profiles by driving the installed programs inside homes under one
 * temporary folder, and hands each result out through a function-local static, so the work is done
 * on first request. A maker finds its program, runs it with an environment redirected into the new
 * home, and turns a failed step into a MadeProfile with an empty home and a reason. Runs that end
 * by themselves go through runProgram(); those that must be watched or driven use RunningProgram,
 * with a MarionetteSession on top where a script has to run inside the program. The order of runs
 * matters: a program has to have exited before its profile is started again, edited or read. One
 * loopback web server is shared by the browsers, so page addresses stay the same from run to run.
 */
#include "testsupport/RealProfiles.h"

#include <httplib.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <filesystem>
#include <thread>

#include "adapters/ProgramVersions.h"
#include "core/MozillaIni.h"
#include "sqlite/FMDatabase.h"
#include "sqlite/FMDatabaseQueue.h"
#include "sqlite/FMResultSet.h"
#include "testsupport/LoopbackPop3Server.h"
#include "testsupport/MarionetteSession.h"

namespace kc::testing {
namespace {

// Bounds one run or one wait, not a whole profile: importBookmarks() alone can spend it on the
// port, again on the script and again on the exit.
constexpr auto kRunLimit = std::chrono::seconds(90);
// With a limit of 90 seconds this gives roughly 900 checks at most.
constexpr auto kPoll = std::chrono::milliseconds(100);

// The XDG variables are set besides HOME because an inherited XDG_CONFIG_HOME takes precedence
// over HOME/.config, and the program would then work in the real user's folders.
QProcessEnvironment environmentFor(const QString& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home);
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
  environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
  // Keeps the Mozilla programs windowless, which they have to be once the display variables are
  // removed below.
  environment.insert(QStringLiteral("MOZ_HEADLESS"), QStringLiteral("1"));
  // Nothing of this machine's desktop: no display and no session bus.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
    environment.remove(QString::fromLatin1(name));
  return environment;
}

// Checks before it looks at the clock, so a condition that already holds succeeds even with a
// limit of zero. The limit is tested only between checks: a slow `ready` is not interrupted.
bool pollUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  // The steady clock keeps a change of the system time from stretching or cutting the wait.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

// The temporary folder of the process, taken before any test points TMPDIR into its own home.
const QString processTemporaryFolder = QDir::tempPath();

// The folder that lives as long as the test process, holding every made profile.
const QString& madeProfilesRoot() {
  // Being static, the folder is made on the first call and removed with its contents when the
  // process ends. Its parent is the saved path, because a test may have changed TMPDIR by the time
  // this runs.
  static QTemporaryDir root(QDir(processTemporaryFolder).filePath(QStringLiteral("kc-real-profiles-XXXXXX")));
  static const QString path = root.path();
  return path;
}

// Started on first use and kept until the process ends. Its port therefore never changes between
// runs, which is what lets two visits to "one" count as visits to the same address.
LoopbackPages& sharedPages() {
  static LoopbackPages pages;
  return pages;
}

QString newHome(const QString& name) {
  const QString home = QDir(madeProfilesRoot()).filePath(name);
  QDir().mkpath(home);
  return home;
}

// Creates missing parent folders and replaces what the file held. The path comes back so that a
// caller can name the file in a preference or remove it later.
QString writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  return path;
}

// The empty home is what marks a failure, and KC_REQUIRE_REAL_PROFILE tests only that; the text is
// what it then reports.
MadeProfile missingProgram(const QString& program) {
  return {{}, QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(program), {}, {}};
}

MadeProfile failedRun(const QString& what) {
  return {{}, QStringLiteral("could not make the profile: ") + what, {}, {}};
}

// Firefox's "….default-esr" profile in use, found without the code under test: the one
// installs.ini names.
QString firefoxUsedProfile(const QString& profiles) {
  // The first section with a non-empty Default wins. Its value is normally relative to the
  // profiles folder; QDir::filePath() would return an absolute one unchanged.
  for (const MozillaIni::Section& section : MozillaIni::read(profiles + QStringLiteral("/installs.ini")))
    if (const QString name = section.value(QStringLiteral("Default")); !name.isEmpty())
      return QDir(profiles).filePath(name);
  // Empty means that no profile is named yet, which makeThunderbird() relies on while it polls.
  return {};
}

// Run in Firefox: opens Places, upon which Firefox imports the bookmarks file its preferences
// name, and waits until that import is over (Firefox then turns the preference off). Firefox does
// not hold its shutdown for the import: a run that ends by itself, such as a screenshot's, can
// end with only part of the file imported.
const QString kAwaitBookmarkImportScript = QStringLiteral(R"(
const [done] = arguments;
const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
const preference = "browser.places.importBookmarksHTML";
let finished = false;
const finish = result => {
  if (finished) return;
  finished = true;
  Services.prefs.removeObserver(preference, observer);
  Services.prefs.clearUserPref("marionette.port");
  done(result);
};
const observer = () => {
  if (!Services.prefs.getBoolPref(preference, false)) finish("");
};
Services.prefs.addObserver(preference, observer);
PlacesUtils.promiseDBConnection().then(observer, error => finish(String(error)));
)");

// The addresses of every bookmark in places.sqlite, sorted; read after Firefox has quit.
QStringList bookmarkedAddresses(const QString& profile) {
  QStringList addresses;
  FMDatabaseQueue queue(profile + QStringLiteral("/places.sqlite"));
  // Folders have no row in moz_places to join, so they drop out here, while an address bookmarked
  // twice is listed twice. If the query fails the list stays empty and the caller's comparison
  // reports the mismatch.
  queue.inDatabase([&](FMDatabase& db) {
    auto result =
        db.executeQuery(QStringLiteral("SELECT p.url FROM moz_bookmarks b JOIN moz_places p ON p.id = b.fk"));
    while (result && result->next()) addresses << result->stringForColumnIndex(0);
  });
  // The query asks for no order, so both sides of the comparison are sorted.
  addresses.sort();
  return addresses;
}

// Has Firefox replace the profile's bookmarks with the file's, as it does at a start when its
// preferences ask for it, and quits it once the import is over; "" when places.sqlite then holds
// exactly the `expected` addresses, else what failed.
QString importBookmarks(const QString& home, const QString& program, const QString& profile,
                        const QString& bookmarks, QStringList expected) {
  // Mozilla programs apply user.js over prefs.js at each start, so these values take effect in the
  // next run without touching the file the program itself writes.
  const QString userPreferences =
      writeFile(profile + QStringLiteral("/user.js"),
                QStringLiteral("user_pref(\"browser.places.importBookmarksHTML\", true);\n"
                               "user_pref(\"browser.bookmarks.file\", \"%1\");\n"
                               "user_pref(\"marionette.port\", 0);\n")
                    .arg(bookmarks)
                    .toUtf8());
  {
    // The block ends this object before the database is read: on a failed step its destructor
    // kills Firefox, so no early return leaves it running.
    const RunningProgram firefox(home, program,
                                 {QStringLiteral("--headless"), QStringLiteral("--marionette"),
                                  QStringLiteral("-remote-allow-system-access")});
    // Waiting for the exit as well ends the wait at once when Firefox dies early, instead of after
    // the full limit. The second test tells that case from a port that has appeared.
    if (!firefox.waitUntil([&] { return marionettePort(profile) != 0 || firefox.hasExited(); }, kRunLimit) ||
        firefox.hasExited())
      return QStringLiteral("firefox-esr opened no Marionette port");
    // Declared after the program and so destroyed before it, which closes the session while the
    // process object still exists.
    MarionetteSession session(marionettePort(profile), kRunLimit);
    // No arguments are passed, so the script's only argument is the function that ends it. Nullopt
    // means the session failed, a non-empty string is an error from inside Firefox, and an empty
    // string is success.
    const std::optional<QJsonValue> imported = session.executeAsync(kAwaitBookmarkImportScript, {});
    if (!imported) return session.error();
    if (!imported->toString().isEmpty())
      return QStringLiteral("firefox-esr's bookmark import: ") + imported->toString();
    // quit() reports only that Firefox agreed. The exit has to be awaited too, since places.sqlite
    // is read next and the profile is started again after that.
    if (!session.quit() || !firefox.waitUntil([&] { return firefox.hasExited(); }, kRunLimit))
      return QStringLiteral("firefox-esr did not quit");
  }
  // Left in place, it would turn the import preference on again at the next start, and the later
  // visits would each import the bookmarks anew.
  QFile::remove(userPreferences);
  expected.sort();
  if (const QStringList found = bookmarkedAddresses(profile); found != expected)
    return QStringLiteral("firefox-esr imported the bookmarks %1 instead of %2")
        .arg(found.join(QStringLiteral(", ")), expected.join(QStringLiteral(", ")));
  return {};
}

// The first visit creates the profile, so it has to come before anything that looks for
// installs.ini. The import sits between the visits, each of which is a separate start on the same
// profile.
MadeProfile makeFirefox() {
  const std::optional<QString> program = findProgram(QStringLiteral("firefox-esr"));
  if (!program) return missingProgram(QStringLiteral("firefox-esr"));
  const QString home = newHome(QStringLiteral("firefox"));
  // Kept beside the home rather than in it, so copies of the home do not carry it. Each visit
  // overwrites it.
  const QString screenshot = QDir(madeProfilesRoot()).filePath(QStringLiteral("firefox.png"));
  // The screenshot itself is not used: asking for one makes Firefox load the page and then quit by
  // itself, as runProgram() needs.
  const auto visit = [&](const QString& page) {
    return runProgram(
        home, *program,
        {QStringLiteral("--headless"), QStringLiteral("--screenshot"), screenshot, sharedPages().url(page)},
        kRunLimit);
  };
  if (!visit(QStringLiteral("one"))) return failedRun(QStringLiteral("firefox-esr's first start"));
  const QString profile = firefoxUsedProfile(home + QStringLiteral("/.config/mozilla/firefox"));
  if (profile.isEmpty()) return failedRun(QStringLiteral("firefox-esr wrote no installs.ini"));

  // The three addresses fill %1 to %3 in one call. "one" is also a visited page, so that address
  // is both in the history and bookmarked; "menu" and "bar" are bookmarked without being visited.
  const QString bookmarks = writeFile(
      QDir(madeProfilesRoot()).filePath(QStringLiteral("bookmarks.html")),
      QStringLiteral("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                     "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                     "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks Menu</H1>\n<DL><p>\n"
                     "<DT><H3>Loopback folder</H3>\n<DL><p>\n<DT><A HREF=\"%1\">Page one</A>\n</DL><p>\n"
                     "<DT><A HREF=\"%2\">Menu page</A>\n"
                     "<DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks Toolbar</H3>\n<DL><p>\n"
                     "<DT><A HREF=\"%3\">Bar page</A>\n</DL><p>\n</DL><p>\n")
          .arg(sharedPages().url(QStringLiteral("one")), sharedPages().url(QStringLiteral("menu")),
               sharedPages().url(QStringLiteral("bar")))
          .toUtf8());
  if (const QString failure = importBookmarks(
          home, *program, profile, bookmarks,
          {sharedPages().url(QStringLiteral("one")), sharedPages().url(QStringLiteral("menu")),
           sharedPages().url(QStringLiteral("bar"))});
      !failure.isEmpty())
    return failedRun(failure);
  if (!visit(QStringLiteral("two"))) return failedRun(QStringLiteral("firefox-esr's second visit"));
  if (!visit(QStringLiteral("one"))) return failedRun(QStringLiteral("firefox-esr's third visit"));
  return {home, {}, ProgramVersions::mozillaVersion({QStringLiteral("firefox-esr")}), sharedPages().url({})};
}

MadeProfile makeChromium() {
  const std::optional<QString> program = findProgram(QStringLiteral("chromium"));
  if (!program) return missingProgram(QStringLiteral("chromium"));
  const QString home = newHome(QStringLiteral("chromium"));
  // One run per page, in this order, so "ctwo" is the later visit. With --dump-dom Chromium prints
  // the page and exits by itself.
  for (const QString& page : {QStringLiteral("cone"), QStringLiteral("ctwo")})
    if (!runProgram(home, *program,
                    chromiumArguments(home) << QStringLiteral("--dump-dom") << sharedPages().url(page),
                    kRunLimit))
      return failedRun(QStringLiteral("chromium visiting ") + page);
  return {
      home,
      {},
      ProgramVersions::chromeVersion(home + QStringLiteral("/.config/chromium"), QStringLiteral("chromium")),
      sharedPages().url({})};
}

// The mail the loopback POP3 server holds for Thunderbird's account.
const QList<QByteArray> kLoopbackMail{
    "From: Alice Sender <alice@example.com>\r\nTo: bob@example.com\r\nSubject: Loopback one\r\n"
    "Date: Thu, 01 Jan 2026 10:00:00 +0000\r\nMessage-ID: <one@example.com>\r\n\r\nFirst body\r\n",
    "From: =?UTF-8?Q?J=C3=B6rg_M=C3=BCller?= <joerg@example.com>\r\nTo: bob@example.com\r\n"
    "Subject: =?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=\r\nDate: Fri, 02 Jan 2026 11:30:00 +0100\r\n"
    "Message-ID: <two@example.com>\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\n"
    ".Second body, its line dot-stuffed on the wire\r\n",
    "From: dave@example.com\r\nTo: bob@example.com\r\nSubject: Loopback three\r\n"
    "Date: Sat, 03 Jan 2026 12:45:00 +0000\r\nMessage-ID: <three@example.com>\r\n\r\nThird body\r\n",
};

// The account as Thunderbird's account setup leaves it: the POP3 server, an identity with its
// outgoing server, and the local folders. Thunderbird writes these into prefs.js when it starts.
// Marionette's port 0 has the kernel pick it; Thunderbird names it in MarionetteActivePort.
QByteArray popAccountPreferences(int port) {
  // %1 stands without quotes, so the port becomes an integer preference, as in
  // `user_pref("mail.server.server1.port", 40110);`.
  return QStringLiteral(R"(user_pref("mail.accountmanager.accounts", "account1,account2");
user_pref("mail.accountmanager.defaultaccount", "account1");
user_pref("mail.accountmanager.localfoldersserver", "server2");
user_pref("mail.account.account1.identities", "id1");
user_pref("mail.account.account1.server", "server1");
user_pref("mail.account.account2.server", "server2");
user_pref("mail.identity.id1.fullName", "Bob Loopback");
user_pref("mail.identity.id1.useremail", "bob@example.com");
user_pref("mail.identity.id1.valid", true);
user_pref("mail.identity.id1.smtpServer", "smtp1");
user_pref("mail.server.server1.type", "pop3");
user_pref("mail.server.server1.hostname", "127.0.0.1");
user_pref("mail.server.server1.port", %1);
user_pref("mail.server.server1.socketType", 0);
user_pref("mail.server.server1.authMethod", 3);
user_pref("mail.server.server1.userName", "bob.login");
user_pref("mail.server.server1.name", "bob@example.com");
user_pref("mail.server.server2.type", "none");
user_pref("mail.server.server2.hostname", "Local Folders");
user_pref("mail.server.server2.name", "Local Folders");
user_pref("mail.server.server2.userName", "nobody");
user_pref("mail.smtpservers", "smtp1");
user_pref("mail.smtp.defaultserver", "smtp1");
user_pref("mail.smtpserver.smtp1.hostname", "127.0.0.1");
user_pref("mail.smtpserver.smtp1.port", 587);
user_pref("mail.smtpserver.smtp1.username", "bob.login");
user_pref("marionette.port", 0);
)")
      .arg(port)
      .toUtf8();
}

// Run in Thunderbird: what a user does after setting the account up. The password is stored
// where Thunderbird keeps a remembered one, then "Get Messages" fetches into the Inbox; the
// result is the Inbox's message count, or what failed. The Marionette port pref goes again, so
// that the profile keeps only what a user's would.
const QString kFetchMailScript = QStringLiteral(R"(
const [user, hostname, password, done] = arguments;
const { MailServices } = ChromeUtils.importESModule("resource:///modules/MailServices.sys.mjs");
(async () => {
  const server = MailServices.accounts.findServer(user, hostname, "pop3");
  if (!server) return done("Thunderbird has no POP3 account for " + user);
  const origin = server.localStoreType + "://" + server.hostname;
  const login = Cc["@mozilla.org/login-manager/loginInfo;1"].createInstance(Ci.nsILoginInfo);
  login.init(origin, null, origin, user, password, "", "");
  await Services.logins.addLoginAsync(login);
  const inbox = server.rootFolder.getFolderWithFlags(Ci.nsMsgFolderFlags.Inbox);
  server.getNewMessages(inbox, null, {
    OnStartRunningUrl() {},
    OnStopRunningUrl(url, status) {
      Services.prefs.clearUserPref("marionette.port");
      done(status == 0 ? inbox.getTotalMessages(false) : "getting new messages failed: " + status);
    },
  });
})().catch(error => done(String(error)));
)");

// Adds the POP3 account to the profile and has Thunderbird fetch the loopback server's mail into
// it; "" when it did, else what failed. `port` is the server's.
QString addPopAccount(const QString& home, const QString& program, const QString& profile, int& port) {
  // Declared before the program, so it is destroyed after it and keeps answering for as long as
  // Thunderbird can ask. It ends with this function, and the port in the profile then leads
  // nowhere.
  LoopbackPop3Server server(kLoopbackMail);
  // Handed to the caller because the account in prefs.js keeps this number, and tests need it to
  // know what to expect.
  port = server.port();
  if (port == 0) return QStringLiteral("the loopback POP3 server could not listen");
  const QString userPreferences =
      writeFile(profile + QStringLiteral("/user.js"), popAccountPreferences(port));
  const RunningProgram thunderbird(home, program,
                                   {QStringLiteral("--headless"), QStringLiteral("--marionette"),
                                    QStringLiteral("-remote-allow-system-access")});
  // As in importBookmarks(), an early exit ends the wait and is then told apart from an opened
  // port.
  if (!thunderbird.waitUntil([&] { return marionettePort(profile) != 0 || thunderbird.hasExited(); },
                             kRunLimit) ||
      thunderbird.hasExited())
    return QStringLiteral("thunderbird opened no Marionette port");
  MarionetteSession session(marionettePort(profile), kRunLimit);
  // These fill user, hostname and password in the script, and the finishing function comes after
  // them. User and hostname must match the account preferences, or findServer() finds no account.
  const std::optional<QJsonValue> fetched = session.executeAsync(
      kFetchMailScript,
      {QStringLiteral("bob.login"), QStringLiteral("127.0.0.1"), QStringLiteral("any password")});
  if (!fetched) return session.error();
  // The script answers with a number or an error text. toInt() gives 0 for a text, which differs
  // from the 3 messages expected, and the text then shows up in the returned reason. The server's
  // own count must also have reached zero.
  if (fetched->toInt() != kLoopbackMail.size() || server.messageCount() != 0)
    return QStringLiteral("thunderbird fetched no mail: %1").arg(fetched->toVariant().toString());
  if (!session.quit() || !thunderbird.waitUntil([&] { return thunderbird.hasExited(); }, kRunLimit))
    return QStringLiteral("thunderbird did not quit");
  // By now Thunderbird has taken the values into prefs.js. Without this file the profile looks
  // like one set up by hand, and later starts do not have the values forced on them again.
  QFile::remove(userPreferences);
  return {};
}

// Two runs are needed: the first lets Thunderbird create its profile, the second starts with the
// account preferences that can only be placed once that profile folder exists.
MadeProfile makeThunderbird() {
  const std::optional<QString> program = findProgram(QStringLiteral("thunderbird"));
  if (!program) return missingProgram(QStringLiteral("thunderbird"));
  const QString home = newHome(QStringLiteral("thunderbird"));
  const QString profiles = home + QStringLiteral("/.thunderbird");
  {
    // Thunderbird has no page to load and quit after: it runs until its profile is written, then
    // is asked to quit.
    const RunningProgram thunderbird(home, *program, {QStringLiteral("--headless")});
    const bool made = thunderbird.waitUntil(
        [&] {
          // Looked up afresh at each check, because installs.ini appears while Thunderbird runs.
          // Since it may name the profile before the folder is filled, prefs.js has to exist as
          // well.
          const QString profile = firefoxUsedProfile(profiles);
          return !profile.isEmpty() && QFileInfo::exists(profile + QStringLiteral("/prefs.js"));
        },
        kRunLimit);
    if (!made) return failedRun(QStringLiteral("thunderbird wrote no profile"));
    ::kill(pid_t(thunderbird.pid()), SIGTERM);
    // The exit is awaited because the next run uses the same profile, which a running instance
    // keeps locked.
    if (!thunderbird.waitUntil([&] { return thunderbird.hasExited(); }, kRunLimit))
      return failedRun(QStringLiteral("thunderbird did not quit"));
  }
  int port = 0;
  if (const QString failure = addPopAccount(home, *program, firefoxUsedProfile(profiles), port);
      !failure.isEmpty())
    return failedRun(failure);
  MadeProfile made{home, {}, ProgramVersions::mozillaVersion({QStringLiteral("thunderbird")}), {}};
  made.mailPort = port;
  return made;
}

}  // namespace

// Holds the HTTP types here so that the header does not need httplib.
struct LoopbackPages::Server {
  httplib::Server http;
  int port = 0;
  std::thread thread;
};

LoopbackPages::LoopbackPages() : server_(std::make_unique<Server>()) {
  // The pattern must match the whole path, so "/" answers with an empty name while "/favicon.ico"
  // is not found and sets no cookie. Word characters alone need no escaping in the cookie or the
  // HTML. "/one" sets c_one=v_one; the Max-Age of 86400 seconds, one day, makes it a persistent
  // cookie that outlives the browser's run.
  server_->http.Get(R"(/(\w*))", [](const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.matches[1];
    response.set_header("Set-Cookie", "c_" + name + "=v_" + name + "; Max-Age=86400; Path=/");
    // The body also shows the cookies the browser sent, so that a test can see which ones it read.
    response.set_content("<html><head><title>Page " + name + "</title></head><body>" + name + " [" +
                             request.get_header_value("Cookie") + "]</body></html>",
                         "text/html");
  });
  // Bound before the thread starts, so the port is known, and url() is usable, when the
  // constructor returns.
  server_->port = server_->http.bind_to_any_port("127.0.0.1");
  // listen_after_bind() blocks until stop() is called, hence a thread of its own. The thread uses
  // `this`, so the object must stay where it is.
  server_->thread = std::thread([this] { server_->http.listen_after_bind(); });
}

// stop() makes the listening call return, and only then can join() finish. Destroying the thread
// object without joining it would terminate the process.
LoopbackPages::~LoopbackPages() {
  server_->http.stop();
  server_->thread.join();
}

QString LoopbackPages::url(const QString& name) const {
  return QStringLiteral("http://127.0.0.1:%1/%2").arg(server_->port).arg(name);
}

// Searches the PATH of the test process, not that of the environment built for a home.
std::optional<QString> findProgram(const QString& program) {
  const QString path = QStandardPaths::findExecutable(program);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

bool runProgram(const QString& home, const QString& program, const QStringList& arguments,
                std::chrono::seconds limit) {
  QProcess process;
  process.setProcessEnvironment(environmentFor(home));
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  // Also false when the program could not be started, so that counts as a failed run too. While it
  // waits, QProcess keeps reading the merged output, so a talkative program does not block on a
  // full pipe.
  if (!process.waitForFinished(int(std::chrono::milliseconds(limit).count()))) {
    process.kill();
    // Waits again after the kill, so the process is gone before the caller goes on.
    process.waitForFinished();
    return false;
  }
  // The exit code means something only after a normal exit, so a crash is ruled out first.
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The basic password store keeps Chromium away from a desktop keyring. The data folder must stay
// the one makeChromium() passes to chromeVersion().
QStringList chromiumArguments(const QString& home) {
  return {QStringLiteral("--headless"),
          QStringLiteral("--no-sandbox"),
          QStringLiteral("--disable-gpu"),
          QStringLiteral("--disable-quic"),
          QStringLiteral("--no-first-run"),
          QStringLiteral("--disable-background-networking"),
          QStringLiteral("--disable-component-update"),
          QStringLiteral("--disable-sync"),
          QStringLiteral("--password-store=basic"),
          QStringLiteral("--user-data-dir=") + home + QStringLiteral("/.config/chromium")};
}

struct RunningProgram::Process {
  QProcess process;
};

RunningProgram::RunningProgram(const QString& home, const QString& program, const QStringList& arguments)
    : process_(std::make_unique<Process>()) {
  process_->process.setProcessEnvironment(environmentFor(home));
  process_->process.setProcessChannelMode(QProcess::MergedChannels);
  // Nobody reads the output of a program left running, so it is discarded; with the channels
  // merged this covers standard error as well.
  process_->process.setStandardOutputFile(QProcess::nullDevice());
  process_->process.start(program, arguments);
  // After this the process either has an id or has failed to start. A failed start leaves it not
  // running, so hasExited() is true at once and the callers' waits end early.
  process_->process.waitForStarted();
}

// Waits after the kill, so the program no longer writes into the home once the object is gone.
RunningProgram::~RunningProgram() {
  if (process_->process.state() != QProcess::NotRunning) {
    process_->process.kill();
    process_->process.waitForFinished();
  }
}

// QProcess gives 0 here when no program is running.
qint64 RunningProgram::pid() const { return process_->process.processId(); }

bool RunningProgram::waitUntil(const std::function<bool()>& ready, std::chrono::seconds limit) const {
  return pollUntil(ready, limit);
}

// Both tests are needed: waitForFinished(0) is true only in the call that notices the exit and
// false for a process already known to have ended, which the state then tells.
bool RunningProgram::hasExited() const {
  // QProcess learns of the exit only through its event processing.
  return process_->process.state() == QProcess::NotRunning || process_->process.waitForFinished(0);
}

// The error codes keep the filesystem calls from throwing. Existing files are not overwritten but
// make the copy fail, so `to` should be new or hold none of the same names.
bool copyTree(const QString& from, const QString& to) {
  std::error_code error;
  std::filesystem::create_directories(to.toStdString(), error);
  // Symbolic links are copied as links: Firefox's "lock" names a host and process, not a file.
  std::filesystem::copy(
      from.toStdString(), to.toStdString(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
  if (error) std::fprintf(stderr, "copy of %s: %s\n", qUtf8Printable(from), error.message().c_str());
  return !error;
}

const MadeProfile& firefoxProfile() {
  // A failure is kept just like a success: later calls return the same reason without trying
  // again.
  static const MadeProfile made = makeFirefox();
  return made;
}

const MadeProfile& chromiumProfile() {
  static const MadeProfile made = makeChromium();
  return made;
}

const MadeProfile& thunderbirdProfile() {
  static const MadeProfile made = makeThunderbird();
  return made;
}

// Only the exact value "true" counts; an unset variable or "1" does not.
bool runningUnderCI() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

}  // namespace kc::testing
