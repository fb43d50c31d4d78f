// The sync fixture's cloud on the in-memory backend, for the sync's own logic: the account is the
// fake account service's (the extension lists, the settings the run reads), the files are a
// MemoryCloud registered as the account's storage type. A test reaches into the run at a chosen
// primitive call with `cloud->setOnCall`; an upload's bytes are written at its "store <path>" call.
//
// Thread safety: as MemoryCloud; construct and destroy on the test's thread.
#pragma once

#include <memory>

#include "testsupport/MemoryStorage.h"
#include "testsupport/StorageTestAccount.h"
#include "testsupport/SyncTestCloud.h"

namespace kc::testing {

class MemorySyncCloud : public SyncTestCloud {
 public:
  MemorySyncCloud();

  ScriptedAlerts& alerts() override { return account.alerts(); }
  QStringList trashNames() override;
  // The number of times the path was stored.
  std::optional<quint64> storedVersion(const QString& path) override;

  StorageTestAccount account;
  const std::shared_ptr<MemoryCloud> cloud = std::make_shared<MemoryCloud>();
};

}  // namespace kc::testing
