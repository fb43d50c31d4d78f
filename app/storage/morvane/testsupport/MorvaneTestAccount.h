// An account on the scripted HTTP backend for tests: the fake account service with its Morvane
// service, the account logged in with its storage server and contract fetched, and the backend
// registered under its storage type. The Morvane service is unhooked before either is stopped.
//
// Thread safety: made and destroyed on the test's thread.
#pragma once

#include <gtest/gtest.h>

#include "MorvaneServer.h"
#include "MorvaneStorage.h"
#include "Storage.h"
#include "testsupport/StorageTestAccount.h"

namespace kc::testing {

class MorvaneTestAccount {
 public:
  MorvaneTestAccount() {
    EXPECT_TRUE(morvane.Start());
    account.web().Handler().SetMorvaneServer([this] { return morvane.ServerEntry(); });
    EXPECT_EQ(account.server().getStorageServerInfo(), std::nullopt);
    EXPECT_EQ(account.server().getContractInfo(), std::nullopt);
    Storage::registerBackend(MorvaneStorage::kStorageType, MorvaneStorage::backend());
  }
  ~MorvaneTestAccount() { account.web().Handler().SetMorvaneServer(nullptr); }
  MorvaneTestAccount(const MorvaneTestAccount&) = delete;
  MorvaneTestAccount& operator=(const MorvaneTestAccount&) = delete;

  StorageTestAccount account{MorvaneStorage::kStorageType};
  fakecloud::MorvaneServer morvane{account.model()};
};

}  // namespace kc::testing
