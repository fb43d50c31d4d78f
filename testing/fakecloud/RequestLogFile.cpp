/*
 * Turns the request callbacks of the five servers into lines of one text file. Attach installs a
 * callback on each server, and each callback formats its line and hands it to Write, where the
 * lock keeps lines from different threads whole. Detach replaces the same callbacks with empty
 * ones.
 */
#include "RequestLogFile.h"

#include <cstdio>

#include "FakeCloud.h"

namespace fakecloud {
namespace {

std::string Optional(const std::optional<int>& value) { return value ? std::to_string(*value) : "-"; }

// An empty `write` stops the watch.
void WatchFrames(FrameServer& server, const std::string& name,
                 const std::function<void(const std::string&)>& write) {
  if (!write) {
    server.OnRequest({});
    return;
  }
  server.OnRequest([name, write](const LoggedFrame& frame) {
    char code[8];
    // Padded to four digits, so code 0x141 is logged as 0x0141.
    std::snprintf(code, sizeof code, "%04x", frame.header.code);
    write(name + " code=0x" + code +
          " result=" + (frame.result == kNoReply ? std::string("-") : std::to_string(frame.result)));
  });
}

}  // namespace

RequestLogFile::RequestLogFile(const std::string& path) : out_(path, std::ios::app) {}

void RequestLogFile::Write(const std::string& line) {
  std::lock_guard lock(mutex_);
  out_ << line << std::endl;
}

void RequestLogFile::Attach(FakeCloud& cloud) {
  // The callbacks keep copies of this lambda and with it a pointer to the log, so the log must
  // stay alive until Detach has removed them.
  const auto write = [this](const std::string& line) { Write(line); };
  cloud.Account().OnRequest([write](const AccountRequest& request) {
    std::string line = "account " + request.call + " status=" + Optional(request.status);
    if (request.call == "login")
      if (const auto type = request.fields.find("ussite_logintype"); type != request.fields.end())
        line += " logintype=" + type->second;
    write(line);
  });
  cloud.Morvane().OnRequest([write](const std::string& operation) { write("morvane " + operation); });
  WatchFrames(cloud.Udm(), "udm", write);
  WatchFrames(cloud.Ufr(), "ufr", write);
  WatchFrames(cloud.Storage(), "storage", write);
}

void RequestLogFile::Detach(FakeCloud& cloud) {
  cloud.Account().OnRequest({});
  cloud.Morvane().OnRequest({});
  WatchFrames(cloud.Udm(), "udm", {});
  WatchFrames(cloud.Ufr(), "ufr", {});
  WatchFrames(cloud.Storage(), "storage", {});
}

}  // namespace fakecloud
