#include "adapters/KCBrowser.h"

#include "Bundle.h"

namespace kc {

KCBrowser::KCBrowser()
    : importedBoomarkName_(Bundle::mainBundle().localizedString(QStringLiteral("ImportedBookmark"))) {}

QVariant KCBrowser::bookmarksObject() { return QVariant::fromValue(nullptr); }
QVariant KCBrowser::cookieObject() { return QVariant::fromValue(nullptr); }
QVariant KCBrowser::historyObject() { return QVariant::fromValue(nullptr); }
bool KCBrowser::loadBookmarksObject(const QVariant&) { return false; }
std::optional<Error> KCBrowser::bookmarksImportRefusal() const { return std::nullopt; }
bool KCBrowser::loadHistoryObject(const QVariant&) { return false; }

}  // namespace kc
