// What a failed result of the storage engine or its client library means, in words the user
// reads in alerts, result rows and logs: "<what happened> (storage engine code <code>)". A code
// without a text of its own reads "The storage engine refused the request (storage engine code
// <code>)."; the number always follows the words, so that support can still tell the codes apart.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QString>

namespace kc {

QString orvantaResultText(int code);

}  // namespace kc
