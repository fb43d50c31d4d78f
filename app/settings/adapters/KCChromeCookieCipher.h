// Chrome's encrypted cookie values on this system ("encrypted_value" of the cookies table).
//
//   "v10" + AES-128-CBC  the key Chrome uses when it has no secret store: PBKDF2-HMAC-SHA1 of
//                        "peanuts" with salt "saltysalt", one iteration, 16 bytes
//   "v11" + AES-128-CBC  the same derivation from the password Chrome keeps in the secret store
//                        ("Chrome Safe Storage"); read once, on first need, from the password
//                        source
// Both use an IV of 16 spaces and PKCS#7 padding. From database version 24 on, the plain text
// begins with the SHA-256 of the cookie's host_key, which must match and is dropped. Encrypting
// takes the "v11" key when the password source has one, else the "v10" key, as Chrome itself
// does: values so written are read by the Chrome of this computer.
//
// Thread safety: one object per export, used by one thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace kc {

class KCChromeCookieCipher {
 public:
  // The secret store's password for Chrome's "v11" key; nullopt when there is none.
  using PasswordSource = std::function<std::optional<QByteArray>()>;

  // The password Chrome (or Chromium) keeps in the desktop's secret service, through libsecret;
  // nullopt when no secret service answers or it holds no such password.
  static std::optional<QByteArray> secretServicePassword();
  // The same for one application's item only: `application` "chrome" or "chromium".
  static std::optional<QByteArray> applicationPassword(const char* application);

  explicit KCChromeCookieCipher(PasswordSource v11Password = secretServicePassword);

  // The value's plain text; nullopt when it cannot be decrypted (no key, an unknown prefix,
  // bad padding or a host digest that does not match). A value without a known prefix is
  // not encrypted and is returned as it is.
  std::optional<QByteArray> decrypt(const QByteArray& encryptedValue, const QString& hostKey,
                                    bool hasHostDigest);
  // The value encrypted as Chrome stores it ("v11" or "v10" first); nullopt when the cipher fails.
  std::optional<QByteArray> encrypt(const QByteArray& plainValue, const QString& hostKey, bool hasHostDigest);

 private:
  std::optional<QByteArray> v11Key();

  PasswordSource v11Password_;
  bool v11Looked_ = false;
  std::optional<QByteArray> v11Key_;
};

}  // namespace kc
