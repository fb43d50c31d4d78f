/*
 * Turns a result code of the storage engine into an English sentence with the code in brackets
 * after it. The sentence comes from a fixed table, or is a general refusal when the code is not
 * listed. Because the number is added either way, codes that share a sentence, such as -925, -926
 * and -927, can still be told apart.
 */
#include "OrvantaResultText.h"

#include <map>

namespace kc {
namespace {

// The table is built on the first call, which C++ guards against concurrent callers, and is only
// read afterwards, so no lock is needed. Each code may appear once: the map would silently keep
// the first of two entries.
const std::map<int, const char*>& knownResults() {
  static const std::map<int, const char*> texts{
      {-1, "The storage service sent an answer the storage engine could not read."},
      {-11, "The storage service no longer holds the file."},
      {-12, "The storage service no longer holds part of the file."},
      {-100, "The storage service refused to renew the session."},
      {-101, "The session was ended by another login."},
      {-112, "An item of that name already exists in the cloud."},
      {-902, "The storage engine was asked for a part of the file outside it."},
      {-905, "The storage engine does not serve this kind of storage."},
      {-908, "The file was no longer open at the storage engine."},
      {-909, "The data arrived damaged."},
      {-910, "The connection to the storage service failed or dropped."},
      {-912, "The storage service could not open the file."},
      {-913, "The storage service could not close the file."},
      {-914, "The storage service refused the request."},
      {-916, "The storage service did not answer in time."},
      {-919, "The storage servers could not be reached."},
      {-922, "The login to the storage service is no longer valid."},
      {-924, "The storage service did not accept the request's signature."},
      {-925, "The storage service did not accept the login."},
      {-926, "The storage service did not accept the login."},
      {-927, "The storage service did not accept the login."},
      {-928, "The storage service does not know this kind of item."},
      {-929, "The file is being written by another transfer."},
      {-930, "The connection to the storage engine is not set up yet."},
      {-931, "The name holds a character the cloud does not allow: \\ / : * ? < > | \""},
      {-932, "The storage ticket has expired."},
      {-933, "The file was opened for reading, not for writing."},
      {-950, "The storage engine is not logged in."},
      {-952, "The storage engine is not running or cannot be reached."},
      {-953, "Another user's program holds the storage engine's port."},
      {-954, "There was not enough memory for the request."},
      {-955, "The storage engine has stopped."},
      {-980, "The item was not found in the cloud."},
      {-1000, "The storage engine received a malformed request."},
  };
  return texts;
}

}  // namespace

// For example, -112 gives "An item of that name already exists in the cloud. (storage engine code
// -112)".
QString orvantaResultText(int code) {
  const auto known = knownResults().find(code);
  const QString what = known != knownResults().end()
                           ? QString::fromUtf8(known->second)
                           : QStringLiteral("The storage engine refused the request.");
  // The sentence goes in first and the number second, so a table text must not contain a place
  // marker such as %1, which would take the number instead.
  return QStringLiteral("%1 (storage engine code %2)").arg(what).arg(code);
}

}  // namespace kc
