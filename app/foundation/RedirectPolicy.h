// Where a request that carries the account's credentials may be redirected. The account web API
// sends its parameters, the password and the auth key among them, in "ussite_" header fields,
// which libcurl would repeat to whatever address a redirect names. Such a request follows a
// redirect only within its own site (the same scheme, host and port), so never to another host
// and never from HTTPS to plain HTTP; a request without such fields follows any HTTP or HTTPS
// redirect. Stateless.
#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>

namespace kc::RedirectPolicy {

// Whether a header field of this name carries an account parameter.
bool isCredentialField(const QByteArray& name);

// Whether a request now at `from` and carrying credential fields may go on to `to` (absolute).
bool mayCarryCredentials(const QUrl& from, const QUrl& to);

}  // namespace kc::RedirectPolicy
