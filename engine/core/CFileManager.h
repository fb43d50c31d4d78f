// The command server's entry to file contents. Keeps one data manager per open cloud file,
// counts the opens that share it, routes open, close, read and write calls to it and sends
// every result to the command server. A final close that fails leaves the file open here, so
// that the caller's next close tries the file-open server again.
//
// It also holds the block report to the block directory: every file whose blocks the cache
// holds is reported once it has enough of them, and again when its count changes. Like the
// node requests it reaches the directory only over a link, and nothing in the engine links the
// directory or starts a timer for the report.
//
// Threads: called from the command server's receive thread (requests) and from the threads
// of the file-open client and the I/O service (results). The map is guarded by the manager's
// mutex, which is never held while a data manager or the owner is called. The block report
// runs on one timer thread at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "CFileDataManager.h"
#include "CFileManagerOwner.h"
#include "CSyncTimer.h"

class CFileManager : public CSyncTimerHandler {
 public:
  // Result kinds given to NotifyResponse.
  enum Kind : int { kOpen = 0, kClose = 1, kRead = 2, kWrite = 3, kError = 4 };

  static constexpr std::chrono::milliseconds kReportPeriod{60000};
  // A file is first reported once the cache holds this many of its blocks.
  static constexpr unsigned int kReportMinBlocks = 321;

  // Makes the data manager of a newly opened file.
  using DataManagerFactory = std::function<std::shared_ptr<CFileDataManager>(CFileManager*)>;

  // reportPeriod: the pause between block reports; tests shorten it.
  CFileManager(CFileManagerOwner* owner, DataManagerFactory factory,
               std::chrono::milliseconds reportPeriod = kReportPeriod);
  ~CFileManager();
  CFileManager(const CFileManager&) = delete;
  CFileManager& operator=(const CFileManager&) = delete;

  void Start();
  // Stops and drops every data manager.
  void Stop();

  int Open(unsigned int callId, unsigned long long userFileNo, unsigned long long size, int writeMode,
           int storageType, int clientType, const char16_t* path, const char* snack, const char* auth);
  int Close(unsigned int callId, unsigned long long userFileNo, int upOkFlag, const char* snack,
            const char* auth);
  int Read(unsigned int callId, int clientType, unsigned long long userFileNo, long long pos,
           unsigned int size, unsigned char* buf, const char* snack, const char* auth);
  int Write(unsigned int callId, int clientType, unsigned long long userFileNo, long long pos,
            unsigned int size, unsigned char* buf, const char* snack, const char* auth,
            const std::string& blockSignature = {});
  // The open file's CFileDataManager::BlockWriteText; empty for a file not open.
  std::string BlockWriteText(unsigned long long userFileNo, const char* snack, long long pos,
                             unsigned int size);

  // The data manager's last data socket is gone after its close: drop it and answer the close.
  void OnClose(CFileDataManager* dataManager, unsigned int callId);
  void NotifyResponse(unsigned int callId, unsigned long long userFileNo, int ret, const unsigned char* data,
                      unsigned long long size, int kind);
  void UpdateLocalDBFileSize(unsigned long long userFileNo, unsigned long long size);
  void SetFileSize(unsigned long long userFileNo, unsigned long long size);

  // The block report, when its time has come.
  void OnTimer(unsigned int id) override;
  void ReportFileInfo2DRD();

  // The data manager of an open file, or null.
  std::shared_ptr<CFileDataManager> Find(unsigned long long userFileNo);
  // The files open in all file managers of the process (for tests).
  static std::size_t OpenFileCount();

 private:
  int FileOpen(const std::shared_ptr<CFileDataManager>& existing, unsigned int callId,
               unsigned long long userFileNo, unsigned long long size, int writeMode, int storageType,
               int clientType, const char16_t* path, const char* snack, const char* auth);
  int Forward(bool write, unsigned int callId, int clientType, unsigned long long userFileNo, long long pos,
              unsigned int size, unsigned char* buf, const char* snack, const char* auth,
              const std::string& blockSignature);
  // Removes the file's entry when it is that data manager; the manager, or null.
  std::shared_ptr<CFileDataManager> Remove(unsigned long long userFileNo, const CFileDataManager* only);
  static void Retire(const std::shared_ptr<CFileDataManager>& dataManager);
  void Answer(unsigned int callId, int ret, const unsigned char* data = nullptr, unsigned long long size = 0);

  CFileManagerOwner* const m_owner;
  const DataManagerFactory m_factory;
  std::mutex m_mutex;
  std::map<unsigned long long, std::shared_ptr<CFileDataManager>> m_files;
  static std::atomic<std::size_t> s_openFiles;  // the entries of every manager's m_files
  const std::chrono::milliseconds m_reportPeriod;
  std::chrono::steady_clock::time_point m_nextReport;  // the report's thread only
};
