// kc-e2e-firefox: the Firefox side of the end-to-end test, done by Debian's firefox-esr itself so
// that the test reads and changes the bookmarks as the browser sees them.
//
//   kc-e2e-firefox make <home>       copies a new user's home with a Firefox profile made by
//                                    firefox-esr (the settings tests' fixture: RealProfiles.h)
//   kc-e2e-firefox bookmarks <home>  starts firefox-esr headless on the home's profile and prints
//                                    its bookmarks, one "<folder path>\t<title>\t<address>" a
//                                    line, sorted
//   kc-e2e-firefox change <home>     has firefox-esr remove the bookmark "Menu page" and add
//                                    "Changed page" to the toolbar
//
// Exit status 0 on success; otherwise what failed is on standard error. Every run of firefox-esr is
// bounded (RealProfiles.h).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStringList>
#include <chrono>
#include <cstdio>

#include "core/MozillaIni.h"
#include "testsupport/MarionetteSession.h"
#include "testsupport/RealProfiles.h"

namespace {

using kc::testing::MarionetteSession;
using kc::testing::RunningProgram;

constexpr auto kLimit = std::chrono::seconds(90);

// The profile in use: the one installs.ini names.
QString usedProfile(const QString& home) {
  const QString profiles = home + QStringLiteral("/.config/mozilla/firefox");
  for (const kc::MozillaIni::Section& section :
       kc::MozillaIni::read(profiles + QStringLiteral("/installs.ini")))
    if (const QString name = section.value(QStringLiteral("Default")); !name.isEmpty())
      return QDir(profiles).filePath(name);
  return {};
}

// Runs the script (its one argument: the function that ends it) in firefox-esr on the home's
// profile, then quits the browser; the script's result, or an error text on standard error.
std::optional<QString> runInFirefox(const QString& home, const QString& script) {
  const QString profile = usedProfile(home);
  if (profile.isEmpty()) {
    std::fprintf(stderr, "kc-e2e-firefox: no Firefox profile in %s\n", qUtf8Printable(home));
    return std::nullopt;
  }
  const QString userPreferences = profile + QStringLiteral("/user.js");
  QFile preferences(userPreferences);
  if (!preferences.open(QIODevice::WriteOnly) ||
      preferences.write("user_pref(\"marionette.port\", 0);\n") < 0) {
    std::fprintf(stderr, "kc-e2e-firefox: cannot write %s\n", qUtf8Printable(userPreferences));
    return std::nullopt;
  }
  preferences.close();
  const auto failed = [&](const QString& what) -> std::optional<QString> {
    QFile::remove(userPreferences);
    std::fprintf(stderr, "kc-e2e-firefox: %s\n", qUtf8Printable(what));
    return std::nullopt;
  };
  QFile::remove(profile + QStringLiteral("/MarionetteActivePort"));
  const RunningProgram firefox(home, *kc::testing::findProgram(QStringLiteral("firefox-esr")),
                               {QStringLiteral("--headless"), QStringLiteral("--marionette"),
                                QStringLiteral("-remote-allow-system-access")});
  if (!firefox.waitUntil([&] { return kc::testing::marionettePort(profile) != 0 || firefox.hasExited(); },
                         kLimit) ||
      firefox.hasExited())
    return failed(QStringLiteral("firefox-esr opened no Marionette port"));
  MarionetteSession session(kc::testing::marionettePort(profile), kLimit);
  const std::optional<QJsonValue> result = session.executeAsync(script, {});
  if (!result) return failed(session.error());
  if (!session.quit() || !firefox.waitUntil([&] { return firefox.hasExited(); }, kLimit))
    return failed(QStringLiteral("firefox-esr did not quit"));
  QFile::remove(userPreferences);
  const QString text = result->toString();
  if (text.startsWith(QStringLiteral("error: "))) {
    std::fprintf(stderr, "kc-e2e-firefox: %s\n", qUtf8Printable(text));
    return std::nullopt;
  }
  return text;
}

const QString kListBookmarks = QStringLiteral(R"(
const [done] = arguments;
const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
Services.prefs.clearUserPref("marionette.port");
(async () => {
  const rows = [];
  const walk = (node, path) => {
    if (node.uri) rows.push(path + "\t" + node.title + "\t" + node.uri);
    const below = node.guid == PlacesUtils.bookmarks.rootGuid ? "" : path + "/" + node.title;
    for (const child of node.children || []) walk(child, below);
  };
  walk(await PlacesUtils.promiseBookmarksTree(PlacesUtils.bookmarks.rootGuid), "");
  done(rows.sort().join("\n"));
})().catch(error => done("error: " + error));
)");

const QString kChangeBookmarks = QStringLiteral(R"(
const [done] = arguments;
const { PlacesUtils } = ChromeUtils.importESModule("resource://gre/modules/PlacesUtils.sys.mjs");
Services.prefs.clearUserPref("marionette.port");
(async () => {
  const gone = [];
  const walk = node => {
    if (node.uri && node.title == "Menu page") gone.push(node.guid);
    for (const child of node.children || []) walk(child);
  };
  walk(await PlacesUtils.promiseBookmarksTree(PlacesUtils.bookmarks.rootGuid));
  if (gone.length == 0) return done("error: no bookmark \"Menu page\"");
  for (const guid of gone) await PlacesUtils.bookmarks.remove(guid);
  await PlacesUtils.bookmarks.insert({
    parentGuid: PlacesUtils.bookmarks.toolbarGuid, url: "http://127.0.0.1:9/changed", title: "Changed page"});
  done("");
})().catch(error => done("error: " + error));
)");

int usage() {
  std::fprintf(stderr, "usage: kc-e2e-firefox make|bookmarks|change <home>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  if (arguments.size() != 3) return usage();
  const QString& command = arguments[1];
  const QString home = QDir(arguments[2]).absolutePath();
  if (!kc::testing::findProgram(QStringLiteral("firefox-esr"))) {
    std::fprintf(stderr, "kc-e2e-firefox: firefox-esr is not installed (scripts/setup installs it)\n");
    return 1;
  }
  if (command == QLatin1String("make")) {
    const kc::testing::MadeProfile& made = kc::testing::firefoxProfile();
    if (made.home.isEmpty()) {
      std::fprintf(stderr, "kc-e2e-firefox: %s\n", qUtf8Printable(made.missing));
      return 1;
    }
    return kc::testing::copyTree(made.home, home) ? 0 : 1;
  }
  if (command == QLatin1String("bookmarks") || command == QLatin1String("change")) {
    const std::optional<QString> result =
        runInFirefox(home, command == QLatin1String("bookmarks") ? kListBookmarks : kChangeBookmarks);
    if (!result) return 1;
    if (!result->isEmpty()) std::printf("%s\n", qUtf8Printable(*result));
    return 0;
  }
  return usage();
}
