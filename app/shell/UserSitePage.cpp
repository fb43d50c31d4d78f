/*
 * Queues the redirect on the pool and reports only a failure, hopping to the main queue for the
 * alert.
 */
#include "UserSitePage.h"

#include "Alerts.h"
#include "AppLog.h"
#include "Dispatch.h"
#include "Server.h"

namespace kc {

void openUserSitePage(const QString& viewID, const QString& deviceID, const QString& folderFlag,
                      const QString& fileSize) {
  // Captures copies, because the task may run after the caller's strings are gone.
  Dispatch::async([viewID, deviceID, folderFlag, fileSize] {
    const std::optional<Error> failure =
        Server::sharedInstance().redirect(viewID, deviceID, QString(), folderFlag, fileSize);
    if (!failure) return;
    KC_LOG("M-00070", "Failed:Server::redirect:deviceID:filePath:folderFlag:fileSize:[err=%d]",
           failure->code);
    Dispatch::mainAsync([] { Alerts::show("errorDialogTitle", "userSiteFailMessage", "ok"); });
  });
}

}  // namespace kc
