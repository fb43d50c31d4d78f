// A text log of what the clients asked the fake service, one line per request, appended to a
// file and flushed at once, so that someone running the program can watch it:
//   account <call> status=<status or -> [logintype=<type>]
//   morvane <operation>
//   udm|ufr|storage code=0x<code> result=<result or ->
// Thread safety: the servers' threads write through one lock.
#pragma once

#include <fstream>
#include <mutex>
#include <string>

namespace fakecloud {

class FakeCloud;

class RequestLogFile {
 public:
  // Opens the file for appending; IsOpen() tells whether that worked.
  explicit RequestLogFile(const std::string& path);
  bool IsOpen() const { return out_.is_open(); }
  // Watches every server of the cloud until Detach(); the cloud must outlive the watch.
  void Attach(FakeCloud& cloud);
  void Detach(FakeCloud& cloud);

 private:
  void Write(const std::string& line);

  std::mutex mutex_;
  std::ofstream out_;  // guarded by mutex_
};

}  // namespace fakecloud
