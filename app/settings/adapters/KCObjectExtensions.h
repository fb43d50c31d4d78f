// Helpers the settings workers use on any value and for their delegate callbacks.
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <typeinfo>

namespace kc::KCExtensions {

// True for a text, a number or boolean, a null, a list or a map: the kinds a JSON document
// holds. Only the value itself is looked at, not what a container holds.
bool isJSONObject(const QVariant& value);

// Runs the block at once on the calling thread and returns when it has finished. The settings
// controllers send their delegate callbacks through it, so those arrive on the worker's thread;
// delegates that touch windows move to the main queue themselves.
void invokeOnMainThreadUsingBlock(const std::function<void()>& block);
// How the settings workers and controllers send a delegate callback: through
// invokeOnMainThreadUsingBlock when their isMainThread is set, else by calling it directly.
void deliverCallback(bool isMainThread, const std::function<void()>& block);

// The unqualified name of the object's dynamic class ("KCBrowserRestoreArchiver"), for the log
// lines of the workers' begin and end.
QString className(const std::type_info& type);
template <typename T>
QString className(const T& object) {
  return className(typeid(object));
}

}  // namespace kc::KCExtensions
