// The root of the per-file data managers: one moves the contents of one open cloud file
// between the file manager's calls, the file-open server and the file's data sockets.
//
// Held by std::shared_ptr: the file manager's map keeps it while the file is open, and
// whoever calls into it from another thread (the file-open client, a data socket) holds a
// reference for the length of the call, so that the file manager may drop the file meanwhile.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "CFileInfo.h"
#include "CPendingBlockSave.h"

class CDataSocket;
class CFileManager;
struct REQUEST_BLOCK;

class CFileDataManager : public std::enable_shared_from_this<CFileDataManager> {
 public:
  // Events given to OnRecive; the id is the pending key for 2 to 4, the socket id for 5 to 8.
  enum Event : int {
    kEventBitmap = 1,
    kEventFileOpenReply = 2,
    kEventFileCloseReply = 3,
    kEventNodeReply = 4,
    kEventReadReply = 5,
    kEventWriteReply = 6,
    kEventBlockOpenDone = 7,
    kEventSocketClosed = 8,
  };

  explicit CFileDataManager(CFileManager* fileManager);
  virtual ~CFileDataManager() = default;
  CFileDataManager(const CFileDataManager&) = delete;
  CFileDataManager& operator=(const CFileDataManager&) = delete;

  virtual void Start() = 0;
  virtual void Stop() = 0;
  // The result comes later through CFileManager::NotifyResponse.
  virtual int FileOpen(unsigned int callId, bool writeMode) = 0;
  virtual int FileClose(unsigned int callId, int upOkFlag) = 0;
  virtual int Read(unsigned int callId, int clientType, unsigned long long userFileNo, long long pos,
                   unsigned int size, unsigned char* buf, const char* snack, const char* auth) = 0;
  // blockSignature: the storage server's signature of the block, when the caller made it already
  // (see BlockWriteText); empty, the data manager makes it.
  virtual int Write(unsigned int callId, int clientType, unsigned long long userFileNo, long long pos,
                    unsigned int size, unsigned char* buf, const char* snack, const char* auth,
                    const std::string& blockSignature) = 0;
  // The text that the storage server's signature of a block write covers before the block's
  // bytes; empty when this kind of file's writes carry none.
  virtual std::string BlockWriteText(const char* /*snack*/, long long /*pos*/, unsigned int /*size*/) const {
    return {};
  }
  virtual void OnRecive(unsigned int id, int event) = 0;
  virtual void NotifyReadComplete(unsigned int callId, const unsigned char* data, unsigned int size) = 0;
  virtual void NotifyWriteComplete(unsigned int callId) = 0;
  virtual void NotifyErrorMsg(unsigned int callId, int error) = 0;
  // A data connection ended before the file was open at its far end: the open that made it
  // failed with the error.
  virtual void NotifyOpenFailed(unsigned int callId, int error) { NotifyErrorMsg(callId, error); }
  virtual void NodeRequest() = 0;
  virtual bool IsDataSocketEmpty() = 0;
  virtual void NotifyOpenComplete(unsigned int callId) = 0;
  virtual void DestroyDataSocketHandler() = 0;
  // Runs fn on the request the data socket serves, under whatever lock keeps another thread from
  // dropping it meanwhile; false, without running fn, when the socket serves none. A manager
  // whose requests only the socket's own thread drops runs fn at once.
  virtual bool WithServedRequest(CDataSocket& socket, const std::function<void(REQUEST_BLOCK&)>& fn);

  // Stores a changed local companion path and tells the block cache.
  void SetChangeFilePath(const std::u16string& path);
  // Enters a block that was read in the block cache; the returned save writes its bytes.
  CPendingBlockSave ReserveResource(unsigned long long storageFileNo, int clientType, long long offset,
                                    unsigned int size);
  // Drops a block that a write changes from the block cache.
  void InvalidResource(unsigned long long storageFileNo, unsigned int block);

  const std::shared_ptr<CFileInfo>& GetFileInfo() const { return m_fileInfo; }
  CFileManager* GetFileManager() const { return m_fileManager; }

  int GetOpenCount() const { return m_openCount; }
  int AddOpenCount(int delta) { return m_openCount += delta; }
  bool IsStopped() const { return m_stop; }
  bool IsClosed() const { return m_closed; }
  void SetClosed() { m_closed = true; }
  unsigned int GetCloseCallID() const { return m_closeCallId; }

 protected:
  void SetStopped() { m_stop = true; }
  void SetCloseCallID(unsigned int callId) { m_closeCallId = callId; }
  // Clears the first-reply flag; true when this was the first completed read or write.
  bool TakeFirstReply() { return m_firstReply.exchange(false); }

 private:
  const std::shared_ptr<CFileInfo> m_fileInfo = std::make_shared<CFileInfo>();
  std::atomic<unsigned int> m_closeCallId{0};
  std::atomic<bool> m_firstReply{true};
  CFileManager* const m_fileManager;
  std::atomic<int> m_openCount{1};
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_closed{false};  // being torn down: callbacks that find it set do nothing
};
