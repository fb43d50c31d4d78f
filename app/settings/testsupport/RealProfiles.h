// Profiles made by the real Debian programs (firefox-esr, chromium, thunderbird) for the settings
// tests: each program runs headless with HOME and the XDG folders in a temporary home and makes
// its profile itself, visiting pages of a loopback server that set cookies.
//
//   firefox()      a new user's home: Firefox makes ~/.config/mozilla/firefox with installs.ini,
//                  its "….default-esr" profile and the unused "….default" beside it. Four runs:
//                  page "one"; bookmarks imported by Firefox from a bookmarks.html (menu: folder
//                  "Loopback folder" with "Page one", then "Menu page"; toolbar: "Bar page"), the
//                  run quit through Marionette once the import is over; page "two"; page "one"
//                  again, so "one" has two visits and the newest.
//   chromium()     ~/.config/chromium with pages "cone" then "ctwo"; no bookmarks file (Chromium
//                  writes none before the first bookmark).
//   thunderbird()  ~/.thunderbird as Thunderbird makes it on its first start ("….default-default"
//                  in use, the unused "….default" beside it), then a second run with a POP3
//                  account put in through a user.js, which Thunderbird writes into prefs.js:
//                  server1 of type "pop3" on 127.0.0.1 at the loopback POP3 server's port
//                  (mailPort), login "bob.login", account name "bob@example.com"; identity id1
//                  "Bob Loopback" <bob@example.com> sending through smtp1 (127.0.0.1:587, never
//                  contacted); server2 the local folders. In that run, driven through Marionette,
//                  Thunderbird remembers the account's password and gets the server's three
//                  messages into the account's Inbox (and Inbox.msf), deleting them on the server:
//                    "Loopback one"    Alice Sender <alice@example.com>  2026-01-01 10:00 +0000
//                    "Grüße aus Köln"  Jörg Müller <joerg@example.com>   2026-01-02 11:30 +0100
//                                      (both headers MIME-encoded)
//                    "Loopback three"  dave@example.com                  2026-01-03 12:45 +0000
//
// Each is made once per test process (later calls return the same home) and is copied into a
// test's own home with copyTree(). A program that is missing gives a Made with the reason; use
// KC_REQUIRE_REAL_PROFILE, which skips the test then, or fails it under CI (CI=true).
// Every run of a program is bounded.
//
// Thread safety: call from the test's thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kc::testing {

// Pages on 127.0.0.1 at a port the kernel picks: GET /<name> answers a page titled
// "Page <name>" that sets the cookie "c_<name>" = "v_<name>" for a day; its body is the name
// followed by the Cookie header of the request in brackets.
class LoopbackPages {
 public:
  LoopbackPages();
  ~LoopbackPages();
  LoopbackPages(const LoopbackPages&) = delete;
  LoopbackPages& operator=(const LoopbackPages&) = delete;

  QString url(const QString& name) const;

 private:
  struct Server;
  std::unique_ptr<Server> server_;
};

// The program's path, or nullopt when it is not installed.
std::optional<QString> findProgram(const QString& program);

// Runs the program headless with HOME and the XDG folders inside `home`; true when it exited by
// itself with status 0 within `limit` (else it is killed).
bool runProgram(const QString& home, const QString& program, const QStringList& arguments,
                std::chrono::seconds limit);

// The arguments that keep Chromium to itself here (no network, no sandbox for root) for the
// profile in `home`.
QStringList chromiumArguments(const QString& home);

// A program left running in `home` until the object goes (then it is killed).
class RunningProgram {
 public:
  RunningProgram(const QString& home, const QString& program, const QStringList& arguments);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  qint64 pid() const;
  // True once `ready` holds, polled until `limit`.
  bool waitUntil(const std::function<bool()>& ready, std::chrono::seconds limit) const;
  bool hasExited() const;

 private:
  struct Process;
  std::unique_ptr<Process> process_;
};

// Copies the folder with everything in it (symbolic links as links); false on any failure.
bool copyTree(const QString& from, const QString& to);

struct MadeProfile {
  QString home;       // "" when it could not be made
  QString missing;    // why: the program is not installed, or a run failed
  QString version;    // the program's version, for the test report
  QString pagesBase;  // the loopback server's "http://127.0.0.1:<port>/"
  int mailPort = 0;   // thunderbird(): the port of its account's POP3 server (gone after the run)
};

const MadeProfile& firefoxProfile();
const MadeProfile& chromiumProfile();
const MadeProfile& thunderbirdProfile();

// True under CI, where a missing program fails the test instead of skipping it.
bool runningUnderCI();

}  // namespace kc::testing

// In a test body: skips the test (fails it under CI) when the profile could not be made.
#define KC_REQUIRE_REAL_PROFILE(made)                                              \
  do {                                                                             \
    if ((made).home.isEmpty()) {                                                   \
      if (::kc::testing::runningUnderCI()) FAIL() << (made).missing.toStdString(); \
      GTEST_SKIP() << (made).missing.toStdString();                                \
    }                                                                              \
  } while (false)
