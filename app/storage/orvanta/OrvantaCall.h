// The one rule by which the engine's storage backend makes every library call after its login:
// sign with the session's current values, then accept, repeat, refresh or fail on the result.
//
// Every call is signed with the MD5 hex of the login token ("snack"), the account code and the
// call's own fields printed without separators, all read afresh from Server for each attempt; a
// write's signature also hashes the data it carries.
// Results:
//   0 (and the results the call's rule accepts): success.
//   -932: the storage ticket is renewed once through the account server and the call is signed
//         and made again; a failed renewal gives "SERVER" with the account server's status, a
//         second -932 gives "ORVANTA" -932.
//   -916: the same call is made once more at once with the same token and signature; anything
//         but success then gives "ORVANTA" with that result.
//   -955: the engine has stopped: the call raises StorageSessionEnd::EngineStopped (the
//         application cancels the work, clears the login flag and ends the session) and fails
//         with "ORVANTA" -955.
//   anything else: "ORVANTA" with the result.
// Before each signed attempt the account server's login is renewed when it has expired.
//
// Thread safety: run() may be called from any thread; it blocks for the call (and for what the
// application's session hook does after -955).
#pragma once

#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Error.h"

namespace kc {

class OrvantaStorage;

struct OrvantaCallRule {
  static constexpr int kTimedOut = -916;
  static constexpr int kTicketExpired = -932;
  static constexpr int kEngineStopped = -955;

  const char* name;  // "API_FileMove", for the log lines
  // Results that count as success besides 0, at every attempt / only after the -916 repeat.
  std::vector<int> alsoSuccess = {};
  std::vector<int> alsoSuccessAfterRepeat = {};
  bool repeatAfterTimeout = true;
  // The log line of a failure that did not follow a repeat is prefix, name, suffix and
  // "[err=<result>]"; after a repeat it is always "Failed:<name>[err=<result>]".
  const char* failurePrefix = "Failed:";
  const char* failureSuffix = "";
};

class OrvantaCall {
 public:
  // Makes the library call with the token and signature given and returns its result.
  using Invoke = std::function<int(const char* snack, const char* auth)>;

  // The call's outcome: its result when it succeeded, else the error.
  struct Outcome {
    int result = 0;
    std::optional<Error> error;
  };

  // `fields`: the call's own arguments as printed into the signature; `data`: the bytes a write
  // carries, hashed after them.
  static Outcome run(OrvantaStorage& storage, const OrvantaCallRule& rule, const QString& fields,
                     const Invoke& invoke, QByteArrayView data = {});

  // The signature of a call with these fields (and data) under the session's current token and
  // account code.
  static std::string sign(const QString& fields, QByteArrayView data = {});
  // The 32 lower-case hexadecimal digits of the MD5 of the text's UTF-8 bytes followed by the data.
  static QString fileWriteMD5(const QString& text, QByteArrayView data);
  // The session's current login token as the library takes it.
  static std::string snack();
  // "ORVANTA" <code>, described in words (orvantaResultText).
  static Error error(int code);
  // Renews the storage ticket after -932: nothing on success, else "SERVER" with the status.
  static std::optional<Error> renewTicket();
};

}  // namespace kc
