/*
 * Encrypts short texts to AES-256 data and back with keys on two levels: the init key, rebuilt in
 * memory by the constructor, wraps the working key, and the working key covers the other values. A
 * new cipher starts with an empty working key, so loadWorkingKey() or setKey() has to run before
 * encrypt() and decrypt() are used. Both levels share encryptText() and decryptText().
 */
#include "Crypt.h"

#include <QStringDecoder>
#include <array>

#include "AppLog.h"
#include "DataAES.h"
#include "KcSecrets.h"
#include "SharedInstance.h"
#include "StringUtil.h"
#include "UserDefaults.h"

namespace kc {
namespace {

// The init key is kept in the program only in a scrambled form and unscrambled when the cipher
// is made, so that it does not appear as plain text in the executable.
constexpr std::size_t kInitKeyLength = sizeof(KC_SETTINGS_INIT_KEY) - 1;

// The mask changes with the index and wraps modulo 256: index 0 gives 0xA5, index 1 gives 0xC2,
// index 4 gives 281 - 256 = 0x19. XOR with the same mask undoes itself, so both directions must
// call this one function.
constexpr unsigned char scrambleByte(std::size_t index) {
  return static_cast<unsigned char>(0xA5 + index * 29);
}

constexpr std::array<unsigned char, kInitKeyLength> scrambledInitKey() {
  std::array<unsigned char, kInitKeyLength> scrambled{};
  constexpr const char* plain = KC_SETTINGS_INIT_KEY;
  for (std::size_t i = 0; i < kInitKeyLength; ++i)
    scrambled[i] = static_cast<unsigned char>(plain[i]) ^ scrambleByte(i);
  return scrambled;
}

constexpr std::array<unsigned char, kInitKeyLength> kScrambledInitKey = scrambledInitKey();

QString buildInitKey() {
  // Read through a volatile so that the compiler cannot fold the plain key back into the binary.
  static volatile unsigned char seed = 0;
  QByteArray plain(kInitKeyLength, Qt::Uninitialized);
  for (std::size_t i = 0; i < kInitKeyLength; ++i)
    plain[static_cast<qsizetype>(i)] = static_cast<char>(kScrambledInitKey[i] ^ scrambleByte(i) ^ seed);
  return QString::fromUtf8(plain);
}

QByteArray encryptText(const QString& text, const QString& key) {
  // A null text gives null data, while an empty text still encrypts to a padding block, so the two
  // stay distinct.
  if (text.isNull()) return {};
  return AES::aes256EncryptWithKey(text.toUtf8(), key).value_or(QByteArray());
}

QString decryptText(const QByteArray& data, const QString& key) {
  if (data.isEmpty()) return QStringLiteral("");
  const std::optional<QByteArray> plain = AES::aes256DecryptWithKey(data, key);
  if (!plain) return QStringLiteral("");
  // A stateless decoder counts a sequence cut off at the end as an error instead of keeping it for
  // a next call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(*plain);
  return decoder.hasError() ? QStringLiteral("") : text;
}

SharedInstance<Crypt>& sharedCrypt() {
  static SharedInstance<Crypt> instance;
  return instance;
}

}  // namespace

Crypt& Crypt::sharedInstance() { return sharedCrypt().get(); }

void Crypt::resetSharedInstance() { sharedCrypt().reset(); }

Crypt::Crypt() : initKey_(buildInitKey()) {}

QByteArray Crypt::encrypt(const QString& text) const { return encryptText(text, key()); }

QString Crypt::decrypt(const QByteArray& data) const { return decryptText(data, key()); }

QByteArray Crypt::encryptWithInitKey(const QString& text) const { return encryptText(text, initKey_); }

QString Crypt::decryptWithInitKey(const QByteArray& data) const { return decryptText(data, initKey_); }

// Returns a copy, so the lock is not held while the cipher runs.
QString Crypt::key() const {
  std::lock_guard lock(mutex_);
  return key_;
}

void Crypt::setKey(const QString& key) {
  std::lock_guard lock(mutex_);
  key_ = key;
}

void Crypt::loadWorkingKey(UserDefaults& defaults) {
  const QByteArray stored = defaults.dataForKey(kKeyDefault);
  if (!stored.isNull()) {
    const QString key = decryptWithInitKey(stored);
    setKey(key);
    // A stored key that did not decrypt is an empty text here and falls through to the replacement
    // below.
    if (!key.isEmpty()) return;
    KC_LOG("", "stored working key unreadable; making a new one");
  }
  const QString key = Util::UUIDString().remove(u'-');
  defaults.setObject(encryptWithInitKey(key), kKeyDefault);
  defaults.synchronize();
  setKey(key);
}

}  // namespace kc
