#include "adapters/KCSafariExtensions.h"

#include "StringUtil.h"

namespace kc::KCSafariExtensions {

void setWebBookmarkUUID(QVariantMap& node) {
  node.insert(QStringLiteral("WebBookmarkUUID"), Util::UUIDString());
}
void setWebBookmarkTypeList(QVariantMap& node) {
  node.insert(QStringLiteral("WebBookmarkType"), QStringLiteral("WebBookmarkTypeList"));
}
void setWebBookmarkTypeLeaf(QVariantMap& node) {
  node.insert(QStringLiteral("WebBookmarkType"), QStringLiteral("WebBookmarkTypeLeaf"));
}
void setChildren(QVariantMap& node, const QVariantList& children) {
  node.insert(QStringLiteral("Children"), children);
}

}  // namespace kc::KCSafariExtensions
