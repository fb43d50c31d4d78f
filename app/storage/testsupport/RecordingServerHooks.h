// The server's hooks with the browser replaced: records each address and answers `opens`.
//
// Thread safety: one thread at a time, as the test calls the server.
#pragma once

#include <QUrl>
#include <vector>

#include "ServerHooks.h"

namespace kc::testing {

struct RecordingServerHooks : ServerHooks {
  bool opens = true;
  std::vector<QUrl> opened;

  void cancelFolderSync() override {}
  void cancelStorageOperations() override {}
  bool openURL(const QUrl& url) override {
    opened.push_back(url);
    return opens;
  }
};

}  // namespace kc::testing
