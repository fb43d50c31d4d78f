/*
 * Keeps a map from file number to data manager and steers every request and result through it. An
 * open makes and registers a manager or joins the one already there; reads, writes and the last
 * close go on to that manager. Its results come back through NotifyResponse, except that a
 * successful final close is answered by OnClose. Lookups copy a shared pointer under the mutex, so
 * a manager stays alive for a call even if another thread drops it from the map meanwhile. A timed
 * pass compares the cache's block counts with those last reported.
 */
#include "CFileManager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "CDRDServiceSocket.h"
#include "CResourceManager.h"
#include "CSysLog.h"
#include "CUFRServiceSocket.h"
#include "EngineResult.h"

namespace {
constexpr int kDebug = CSysLog::LOG_DEBUG;
}

std::atomic<std::size_t> CFileManager::s_openFiles{0};

std::size_t CFileManager::OpenFileCount() { return s_openFiles; }

// The next report time starts at the moment of construction, so the first timer call already makes
// a report instead of waiting a full period.
CFileManager::CFileManager(CFileManagerOwner* owner, DataManagerFactory factory,
                           std::chrono::milliseconds reportPeriod)
    : m_owner(owner),
      m_factory(std::move(factory)),
      m_reportPeriod(reportPeriod),
      m_nextReport(std::chrono::steady_clock::now()) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ", "CFileManager", __LINE__);
}

CFileManager::~CFileManager() { Stop(); }

void CFileManager::Start() { CSysLog::Instance()->SysLog(kDebug, "%s(%d)..", "Start", __LINE__); }

void CFileManager::Stop() {
  // The map is swapped into a local one so that the managers are stopped after the mutex is
  // released. A second Stop, such as the destructor's after an explicit one, finds an empty map
  // and changes nothing.
  std::map<unsigned long long, std::shared_ptr<CFileDataManager>> files;
  {
    std::lock_guard lock(m_mutex);
    files.swap(m_files);
    s_openFiles -= files.size();
  }
  for (auto& [fileNo, manager] : files) Retire(manager);
}

std::shared_ptr<CFileDataManager> CFileManager::Find(unsigned long long userFileNo) {
  std::lock_guard lock(m_mutex);
  auto it = m_files.find(userFileNo);
  return it == m_files.end() ? nullptr : it->second;
}

std::shared_ptr<CFileDataManager> CFileManager::Remove(unsigned long long userFileNo,
                                                       const CFileDataManager* only) {
  std::lock_guard lock(m_mutex);
  auto it = m_files.find(userFileNo);
  // With a null only, whatever manager is filed goes. Otherwise the entry must still be that very
  // manager, so a late result for an old manager cannot drop a newer one opened under the same
  // number.
  if (it == m_files.end() || (only && it->second.get() != only)) return nullptr;
  // The reference is moved out before the erase, so the manager cannot be destroyed while the
  // mutex is held.
  std::shared_ptr<CFileDataManager> manager = std::move(it->second);
  m_files.erase(it);
  --s_openFiles;
  return manager;
}

// Stops a data manager that left the map; whoever still calls into it holds its own reference.
void CFileManager::Retire(const std::shared_ptr<CFileDataManager>& dataManager) {
  // Null comes from Remove when the entry was already gone or belonged to another manager.
  if (!dataManager) return;
  dataManager->Stop();
  dataManager->SetClosed();
}

void CFileManager::Answer(unsigned int callId, int ret, const unsigned char* data, unsigned long long size) {
  if (m_owner) m_owner->FileMangerResponse(callId, ret, data, size);
}

// An unknown file gets a new manager. A known one can be joined by readers only: before the server
// has accepted the file the join sends an open of its own, afterwards it is answered here without
// reaching the server.
int CFileManager::Open(unsigned int callId, unsigned long long userFileNo, unsigned long long size,
                       int writeMode, int storageType, int clientType, const char16_t* path,
                       const char* snack, const char* auth) {
  const std::shared_ptr<CFileDataManager> existing = Find(userFileNo);
  if (!existing) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. File Open Create.. User FileNo=%llu, FileSize=%llu",
                                __func__, __LINE__, userFileNo, size);
    return FileOpen(nullptr, callId, userFileNo, size, writeMode, storageType, clientType, path, snack, auth);
  }

  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. ReOpen Request.. UserFileNo=%llu", __func__, __LINE__,
                              userFileNo);
  CFileInfo& info = *existing->GetFileInfo();
  // A file is shared only between readers, also while its first open is still on its way: a
  // writer joining then would turn the readers' open into an upload.
  if (info.writeMode || writeMode) {
    Answer(callId, EngineResult::kOpenConflict);
    return EngineResult::kOpenConflict;
  }
  if (!info.fileOpen) {
    if (!CUFRServiceSocket::Instance()->IsLinked()) {
      Answer(callId, EngineResult::kLinkDown);
      return EngineResult::kLinkDown;
    }
    // Counted before FileOpen, which takes the count back if it refuses the request. The link
    // check stands above this line so that a refusal there has nothing to undo.
    existing->AddOpenCount(1);
    return FileOpen(existing, callId, userFileNo, size, writeMode, storageType, clientType, path, snack,
                    auth);
  }
  existing->AddOpenCount(1);
  // A null or empty path keeps the one given by the earlier open.
  if (path && *path) existing->SetChangeFilePath(path);
  Answer(callId, 0);
  return 0;
}

int CFileManager::FileOpen(const std::shared_ptr<CFileDataManager>& existing, unsigned int callId,
                           unsigned long long userFileNo, unsigned long long size, int writeMode,
                           int storageType, int clientType, const char16_t* path, const char* snack,
                           const char* auth) {
  // Both checks run before a manager is made or the map is touched, so a refused open leaves no
  // entry behind. The storage type is tested first: a wrong type with a bad snack gives
  // kUnknownType.
  int refusal = 0;
  UDM_PKT_SNACK decoded{};
  if (storageType != CFileInfo::kStorageTypeServed) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d)..Not Found Storage Type", __func__, __LINE__);
    refusal = EngineResult::kUnknownType;
  } else if (!snack || CUtility::DecSnackData(snack, decoded) != 0) {
    refusal = EngineResult::kSnackDecode;
  }
  if (refusal) {
    if (existing) existing->AddOpenCount(-1);
    Answer(callId, refusal);
    return refusal;
  }

  std::shared_ptr<CFileDataManager> manager = existing;
  if (!manager) {
    manager = m_factory ? m_factory(this) : nullptr;
    if (!manager) {
      Answer(callId, EngineResult::kInvalidFile);
      return EngineResult::kInvalidFile;
    }
    manager->Start();
  }
  // The record is filled before a new manager enters the map and before its FileOpen runs, so
  // neither meets a half-filled record.
  CFileInfo& info = *manager->GetFileInfo();
  info.storageType = CFileInfo::kStorageTypeServed;
  info.userFileNo = userFileNo;
  info.SetFileSize(size);
  info.writeMode = writeMode != 0;
  info.openClientType = static_cast<unsigned int>(clientType);
  info.filePath = path ? path : u"";
  info.snackInfo = decoded;
  info.SetRequestTexts(snack, auth);
  {
    std::lock_guard lock(m_mutex);
    // insert_or_assign reports true only for a new key. A join files the same manager again and
    // must not raise the process-wide count.
    if (m_files.insert_or_assign(userFileNo, manager).second) ++s_openFiles;
  }
  // Returning 0 means only that the request was handed on; the outcome of the open arrives later
  // through NotifyResponse.
  manager->FileOpen(callId, writeMode != 0);
  return 0;
}

int CFileManager::Close(unsigned int callId, unsigned long long userFileNo, int upOkFlag, const char* snack,
                        const char* auth) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d).. FileClose CallbackID=%d, User FileNo=%llu", __func__,
                              __LINE__, callId, userFileNo);
  const std::shared_ptr<CFileDataManager> manager = Find(userFileNo);
  // A manager marked closed can stay in the map until OnClose removes it. Requests in that gap are
  // answered as if the file were not open.
  if (!manager || manager->IsClosed()) {
    CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Invalid FileID.. User FileID=%llu", __func__, __LINE__,
                                userFileNo);
    Answer(callId, EngineResult::kInvalidFile);
    return EngineResult::kInvalidFile;
  }
  // With two readers the first close lowers the count from 2 to 1 and is answered here; the second
  // reaches 0 and goes to the manager. A retry after a failed final close finds no positive count
  // either, so it also goes there.
  if (manager->AddOpenCount(-1) > 0) {
    Answer(callId, 0);
    return 0;
  }
  manager->GetFileInfo()->SetRequestTexts(snack, auth);
  return manager->FileClose(callId, upOkFlag);
}

int CFileManager::Read(unsigned int callId, int clientType, unsigned long long userFileNo, long long pos,
                       unsigned int size, unsigned char* buf, const char* snack, const char* auth) {
  return Forward(false, callId, clientType, userFileNo, pos, size, buf, snack, auth, {});
}

int CFileManager::Write(unsigned int callId, int clientType, unsigned long long userFileNo, long long pos,
                        unsigned int size, unsigned char* buf, const char* snack, const char* auth,
                        const std::string& blockSignature) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d)..", "Write", __LINE__);
  return Forward(true, callId, clientType, userFileNo, pos, size, buf, snack, auth, blockSignature);
}

std::string CFileManager::BlockWriteText(unsigned long long userFileNo, const char* snack, long long pos,
                                         unsigned int size) {
  const std::shared_ptr<CFileDataManager> manager = Find(userFileNo);
  return manager ? manager->BlockWriteText(snack, pos, size) : std::string();
}

int CFileManager::Forward(bool write, unsigned int callId, int clientType, unsigned long long userFileNo,
                          long long pos, unsigned int size, unsigned char* buf, const char* snack,
                          const char* auth, const std::string& blockSignature) {
  const std::shared_ptr<CFileDataManager> manager = Find(userFileNo);
  if (!manager || manager->IsClosed()) {
    Answer(callId, EngineResult::kInvalidFile);
    return EngineResult::kInvalidFile;
  }
  return write ? manager->Write(callId, clientType, userFileNo, pos, size, buf, snack, auth, blockSignature)
               : manager->Read(callId, clientType, userFileNo, pos, size, buf, snack, auth);
}

void CFileManager::OnClose(CFileDataManager* dataManager, unsigned int callId) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d)..", "OnClose", __LINE__);
  // Holding the removed reference until the end of the function keeps dataManager valid for
  // SetClosed after the map has let go of it.
  const std::shared_ptr<CFileDataManager> manager =
      Remove(dataManager->GetFileInfo()->userFileNo, dataManager);
  dataManager->SetClosed();
  Answer(callId, 0);
}

void CFileManager::NotifyResponse(unsigned int callId, unsigned long long userFileNo, int ret,
                                  const unsigned char* data, unsigned long long size, int kind) {
  CSysLog::Instance()->SysLog(kDebug, "%s(%d)..", "NotifyResponse", __LINE__);
  const std::shared_ptr<CFileDataManager> manager = Find(userFileNo);
  // A failed close leaves the file open here as it may still be at the file-open server, so that
  // the caller's next close tries the server again.
  if (kind == kClose && ret == 0 && manager && manager->GetOpenCount() < 1) {
    // Answered by OnClose once the last data socket is gone.
    manager->SetClosed();
    // The manager is marked closed first, so that new reads, writes and closes are turned away
    // while its sockets are taken down.
    manager->DestroyDataSocketHandler();
    return;
  }
  // A conflict result is passed on without touching the count or the manager.
  if (kind == kOpen && ret != 0 && ret != EngineResult::kOpenConflict && manager) {
    // With a count of 2 a failed open leaves 1 and the manager stays for the other opener. From 1
    // it reaches 0, and the manager is removed and stopped.
    if (manager->GetOpenCount() > 0 && manager->AddOpenCount(-1) > 0) {
      Answer(callId, ret);
      return;
    }
    Retire(Remove(userFileNo, manager.get()));
  }
  // Successful opens, reads, writes, errors and failed closes arrive here and are passed on
  // unchanged.
  Answer(callId, ret, data, size);
}

void CFileManager::UpdateLocalDBFileSize(unsigned long long userFileNo, unsigned long long size) {
  if (m_owner) m_owner->UpdateLocalDBFileSize(userFileNo, size);
}

void CFileManager::SetFileSize(unsigned long long userFileNo, unsigned long long size) {
  if (const std::shared_ptr<CFileDataManager> manager = Find(userFileNo))
    manager->GetFileInfo()->SetFileSize(size);
}

void CFileManager::OnTimer(unsigned int) { ReportFileInfo2DRD(); }

void CFileManager::ReportFileInfo2DRD() {
  // The timer may fire more often than the report period; calls that come too early end here.
  if (std::chrono::steady_clock::now() < m_nextReport) return;
  CResourceManager* cache = CResourceManager::GetInstance();
  CDRDServiceSocket* directory = CDRDServiceSocket::Instance();
  std::vector<unsigned long long> files;
  cache->GetFileList(files);
  // unique drops only neighbouring duplicates, so the list is sorted first: 7, 3, 7 becomes 3, 7,
  // 7 and then 3, 7.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  for (const unsigned long long fileNo : files) {
    const unsigned int count = cache->GetBlockCount(fileNo);
    bool reported = false;
    bool changed = false;
    // The flags change only if the directory's map has an entry for this file; reported staying
    // false marks a file not reported so far.
    directory->GetReportMap().Apply(fileNo, [&](REPORT_FILEINFO_DATA& report) {
      reported = true;
      changed = report.blockCount != count;
      report.blockCount = count;
    });
    // The minimum applies to the first report only. A reported file that falls from 400 blocks to
    // 200 is reported again, while a new file with 320 blocks still waits.
    if (changed) {
      CSysLog::Instance()->SysLog(kDebug, "%s(%d).. Block Count Changed File DRD Report.. FileNo=%llu",
                                  __func__, __LINE__, fileNo);
      directory->ReportAddFileInfo(fileNo, 0, count);
    } else if (!reported && count >= kReportMinBlocks) {
      CSysLog::Instance()->SysLog(
          kDebug, "%s(%d).. Report File Bitmap Info.. file no=%llu,file size=%lld,BlockCount=%u", __func__,
          __LINE__, fileNo, 0LL, count);
      // The file enters the map only when the call returns true; otherwise the next pass treats it
      // as unreported and tries again.
      if (directory->ReportAddFileInfo(fileNo, 0, count))
        directory->GetReportMap().Insert(
            fileNo, std::make_unique<REPORT_FILEINFO_DATA>(REPORT_FILEINFO_DATA{fileNo, 0, count}));
    }
  }
  // Set after the pass, so the pause runs from the end of one report to the start of the next,
  // however long the pass took.
  m_nextReport = std::chrono::steady_clock::now() + m_reportPeriod;
}
