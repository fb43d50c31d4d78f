/*
 * Carries one library call from signing to outcome. run() reads the token and account code from
 * Server, signs, calls the caller's function and then accepts the result, repeats the call, renews
 * the ticket and signs again, or returns an error. Token and signature are made inside the loop,
 * so a renewed session is picked up by the next attempt.
 */
#include "OrvantaCall.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "AppLog.h"
#include "OrvantaResultText.h"
#include "OrvantaStorage.h"
#include "Server.h"
#include "Storage.h"
#include "StorageError.h"
#include "StringUtil.h"

namespace kc {
namespace {

bool holds(const std::vector<int>& codes, int result) {
  return std::find(codes.begin(), codes.end(), result) != codes.end();
}

}  // namespace

std::string OrvantaCall::snack() { return Server::sharedInstance().orvantaSnack().toStdString(); }

// The text comes first and the data straight after it. With token "t", account code "9" and fields
// "12a.txt" the digest is taken over "t912a.txt".
std::string OrvantaCall::sign(const QString& fields, QByteArrayView data) {
  const Server& server = Server::sharedInstance();
  const QString text = server.orvantaSnack() + server.orvantaCCode() + fields;
  return (data.isEmpty() ? Util::md5(text) : fileWriteMD5(text, data)).toStdString();
}

// OpenSSL's MD5: as fast as the engine's own single digest or faster, and a little faster than
// Qt's on this path.
QString OrvantaCall::fileWriteMD5(const QString& text, QByteArrayView data) {
  const QByteArray utf8 = text.toUtf8();
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), utf8.constData(), std::size_t(utf8.size())) != 1 ||
      EVP_DigestUpdate(context.get(), data.data(), std::size_t(data.size())) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    // An empty signature: the engine refuses the call.
    KC_LOG("", "Failed:EVP_md5");
    return {};
  }
  // fromRawData() only refers to the local digest buffer; toHex() makes the copy that outlives
  // this function.
  return QString::fromLatin1(
      QByteArray::fromRawData(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

Error OrvantaCall::error(int code) { return Error{StorageDomain::kOrvanta, code, orvantaResultText(code)}; }

std::optional<Error> OrvantaCall::renewTicket() {
  std::optional<Error> failure = Server::sharedInstance().getStorageTicket();
  if (failure) KC_LOG("", "Failed:Server::getStorageTicket[status=%d]", failure->code);
  return failure;
}

OrvantaCall::Outcome OrvantaCall::run(OrvantaStorage& storage, const OrvantaCallRule& rule,
                                      const QString& fields, const Invoke& invoke, QByteArrayView data) {
  // A result in alsoSuccessAfterRepeat counts only after a repeat: a delete that timed out may
  // still have taken effect, so the repeat finding no such item means the work is done.
  const auto accepted = [&rule](int result, bool repeated) {
    return result == 0 || holds(rule.alsoSuccess, result) ||
           (repeated && holds(rule.alsoSuccessAfterRepeat, result));
  };
  bool renewed = false;
  for (;;) {
    storage.checkExpiration();
    const std::string token = snack();
    const std::string auth = sign(fields, data);
    int result = invoke(token.c_str(), auth.c_str());
    bool repeated = false;
    if (result == OrvantaCallRule::kTimedOut) {
      KC_LOG("", "Retry %s", rule.name);
      if (rule.repeatAfterTimeout) {
        result = invoke(token.c_str(), auth.c_str());
        repeated = true;
      }
    }
    if (accepted(result, repeated)) return {result, std::nullopt};
    if (result == OrvantaCallRule::kEngineStopped) {
      Storage::raiseSessionEnd(StorageSessionEnd::EngineStopped);
      return {result, error(result)};
    }
    // One renewal for each run(): without the flag, a ticket refused every time would loop
    // forever. Results -932, renewal, -932 end in the error below, as does a -932 that answers a
    // repeat.
    if (result == OrvantaCallRule::kTicketExpired && !renewed && !repeated) {
      renewed = true;
      if (std::optional<Error> failure = renewTicket()) return {result, failure};
      continue;
    }
    if (repeated || result == OrvantaCallRule::kTimedOut)
      KC_LOG("", "Failed:%s[err=%d]", rule.name, result);
    else
      KC_LOG("", "%s%s%s[err=%d]", rule.failurePrefix, rule.name, rule.failureSuffix, result);
    return {result, error(result)};
  }
}

}  // namespace kc
