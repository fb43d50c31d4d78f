// Deep copies of lists. Qt's containers and variants are values, so a copy already owns all of
// its containers and leaves: changing it at any depth never changes the original.
#pragma once

#include <QVariantList>

namespace kc::DeepCopy {

inline QVariantList mutableDeepCopy(const QVariantList& list) { return list; }

}  // namespace kc::DeepCopy
