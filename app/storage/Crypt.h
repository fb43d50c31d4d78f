// The settings cipher: turns the small secrets kept in the user defaults (login ID, password,
// device identifier, "cmid") into AES-256 data and back, under the installation's working key.
// The working key itself is stored under "key", encrypted under a fixed init key built into the
// application. Thread-safe: the working key is set once at start-up and then only read.
#pragma once

#include <QByteArray>
#include <QString>
#include <mutex>

namespace kc {

class UserDefaults;

class Crypt {
 public:
  // The user default that holds the working key.
  static constexpr const char* kKeyDefault = "key";

  static Crypt& sharedInstance();
  // Drops the shared instance; the next sharedInstance() makes a new one without a working key
  // (tests: a restart of the application).
  static void resetSharedInstance();

  Crypt();

  // The text's UTF-8 bytes encrypted under the working key; null for a null text or when the
  // cipher fails.
  QByteArray encrypt(const QString& text) const;
  // The data decrypted under the working key as UTF-8 text; "" when the data is empty, does not
  // decrypt, or is not UTF-8. Never fails otherwise.
  QString decrypt(const QByteArray& data) const;
  // The same under the init key; only for the working key itself.
  QByteArray encryptWithInitKey(const QString& text) const;
  QString decryptWithInitKey(const QByteArray& data) const;

  QString key() const;
  void setKey(const QString& key);
  const QString& initKey() const { return initKey_; }

  // Start-up: takes the working key stored under "key"; when there is none, or it does not
  // decrypt to a text, makes a new one (32 upper-case hex digits), stores it encrypted under
  // the init key and writes the defaults to disk. Values stored under a replaced key then read
  // as "".
  void loadWorkingKey(UserDefaults& defaults);

 private:
  const QString initKey_;
  mutable std::mutex mutex_;
  QString key_;
};

}  // namespace kc
