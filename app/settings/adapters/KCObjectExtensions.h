// Helpers the settings workers use on any value: its JSON kind and its class name.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QString>
#include <QVariant>
#include <typeinfo>

namespace kc::KCExtensions {

// True for a text, a number or boolean, a null, a list or a map: the kinds a JSON document
// holds. Only the value itself is looked at, not what a container holds.
bool isJSONObject(const QVariant& value);

// The unqualified name of the object's dynamic class ("KCBrowserRestoreArchiver"), for the log
// lines of the workers' begin and end.
QString className(const std::type_info& type);
template <typename T>
QString className(const T& object) {
  return className(typeid(object));
}

}  // namespace kc::KCExtensions
