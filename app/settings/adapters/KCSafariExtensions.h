// The fixed keys of a Safari bookmark node (a dictionary of Bookmarks.plist).
//
// Thread safety: stateless; callable from any thread.
#pragma once

#include <QVariantList>
#include <QVariantMap>

namespace kc::KCSafariExtensions {

// "WebBookmarkUUID" = a new upper-case UUID text.
void setWebBookmarkUUID(QVariantMap& node);
// "WebBookmarkType" = "WebBookmarkTypeList" (a folder) or "WebBookmarkTypeLeaf" (a bookmark).
void setWebBookmarkTypeList(QVariantMap& node);
void setWebBookmarkTypeLeaf(QVariantMap& node);
void setChildren(QVariantMap& node, const QVariantList& children);

}  // namespace kc::KCSafariExtensions
