/*
 * Compares scheme, host and effective port to decide whether credential fields may follow a
 * redirect.
 */
#include "RedirectPolicy.h"

namespace kc::RedirectPolicy {
namespace {

// Fills in the default port, so that an https URL without a port equals one with 443 instead of
// comparing -1 to 443.
int portOf(const QUrl& url) {
  return url.port(url.scheme().compare("https", Qt::CaseInsensitive) == 0 ? 443 : 80);
}

}  // namespace

bool isCredentialField(const QByteArray& name) { return name.toLower().startsWith("ussite_"); }

bool mayCarryCredentials(const QUrl& from, const QUrl& to) {
  if (!to.isValid()) return false;
  return from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0 &&
         from.host().compare(to.host(), Qt::CaseInsensitive) == 0 && portOf(from) == portOf(to);
}

}  // namespace kc::RedirectPolicy
