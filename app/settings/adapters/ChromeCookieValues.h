// The cookie values of a Chrome or Chromium data folder, carried to another computer. Chrome
// encrypts each value with a key of the computer it runs on (KCChromeCookieCipher.h), so a data
// folder put back on another computer holds values its Chrome cannot read, and Chrome drops them.
// A backup therefore keeps the values as read on the computer that made them, and a restore
// encrypts them again with the key of the computer they land on.
//
//   databases   the cookie databases of the data folder, relative to it: "<profile>/Network/Cookies"
//               (today's Chrome), else "<profile>/Cookies", of each profile folder ("Default",
//               "Profile 1"...) that has one
//   read        every row with an encrypted value, decrypted: {"file", "host_key", "name", "path",
//               "value"}; a row that cannot be decrypted is left out and counted
//   write       encrypts the listed values again into the databases, row by row (the same file,
//               host_key, name and path); rows not listed stay as they are. False when a database
//               cannot be written or a value encrypted
//   save, load  the values as the file kFileName of an item folder (0600); load gives nullopt
//               when the file is absent, an empty list when it cannot be read
//   unreadable  how many encrypted values of the databases the cipher cannot decrypt; -1 when a
//               database cannot be read
//
// Thread safety: stateless; callable from any thread (one cipher per thread).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "adapters/KCChromeCookieCipher.h"

namespace kc::ChromeCookieValues {

// The file of the values beside a backed-up data folder's archive.
inline constexpr const char* kFileName = "cookie_values.json";

// The secret-store password of the installation named `appName` ("Chrome", "Chromium").
std::optional<QByteArray> safeStoragePassword(const QString& appName);

QStringList databases(const QString& dataFolder);
QVariantList read(const QString& dataFolder, KCChromeCookieCipher& cipher, int& undecryptable);
bool write(const QString& dataFolder, const QVariantList& values, KCChromeCookieCipher& cipher);
int unreadable(const QString& dataFolder, KCChromeCookieCipher& cipher);
bool save(const QString& itemFolder, const QVariantList& values);
std::optional<QVariantList> load(const QString& itemFolder);

}  // namespace kc::ChromeCookieValues
