// A Workspace that records each request as a line, "open <path>", "openWith <path> <entry>" or
// "show <path>", and answers from its flags (all take the request unless a test refuses); an open
// answers at once.
//
// Thread safety: main thread only.
#pragma once

#include <QStringList>

#include "Workspace.h"

namespace kc::testing {

class RecordingWorkspace : public Workspace {
 public:
  void openFile(const QString& path, OpenDone done) override {
    calls.append("open " + path);
    done(opens);
  }
  bool openFileWithApplication(const QString& path, const QString& desktopEntryPath) override {
    calls.append("openWith " + path + " " + desktopEntryPath);
    return opens;
  }
  bool showInFileManager(const QString& path) override {
    calls.append("show " + path);
    return shows;
  }

  QStringList calls;
  bool opens = true;
  bool shows = true;
};

}  // namespace kc::testing
