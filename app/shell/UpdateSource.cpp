/*
 * Decides whether an address may serve an update by testing its form, then its scheme, then its
 * host and port against the two configured sites. The configuration is read anew on each call.
 */
#include "UpdateSource.h"

#include <QStringList>

#include "Bundle.h"

namespace kc {
namespace {

int portOf(const QUrl& url) {
  return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool plainHTTPAllowed() {
  const QVariant value = Bundle::mainBundle().objectForInfoDictionaryKey(QLatin1String(kUpdateAllowsHTTPKey));
  return value.isValid() && value.toBool();
}

}  // namespace

bool isUpdateSource(const QUrl& address) {
  if (!address.isValid() || address.isRelative() || address.host().isEmpty() || !address.userInfo().isEmpty())
    return false;
  const QString scheme = address.scheme().toLower();
  if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && plainHTTPAllowed()))
    return false;
  for (const char* key : {"userSiteURL", "userSiteWebAPIURL"}) {
    // A missing or malformed value yields no usable host and matches nothing.
    const QUrl site(Bundle::mainBundle().infoString(QLatin1String(key)), QUrl::StrictMode);
    if (site.isValid() && !site.host().isEmpty() &&
        site.host().compare(address.host(), Qt::CaseInsensitive) == 0 && portOf(site) == portOf(address))
      return true;
  }
  return false;
}

}  // namespace kc
