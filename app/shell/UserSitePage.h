// A view of the account's web site opened in the user's browser through the account's redirect.
// The redirect logs in again first, so it runs on Dispatch's pool and this returns at once. A
// failure logs M-00070 and shows "errorDialogTitle" / "userSiteFailMessage" / "ok" on the main
// queue. The arguments are the redirect's; the ones left out go as null.
//
// Thread safety: any thread.
#pragma once

#include <QString>

namespace kc {

void openUserSitePage(const QString& viewID, const QString& deviceID = QString(),
                      const QString& folderFlag = QString(), const QString& fileSize = QString());

}  // namespace kc
