// One block-protocol connection of an open file: to the storage server that the file-open
// server named (mode 4), to a peer (mode 2), or from a peer that connected back (mode 3). It
// opens the file at the far end, sends the block reads and writes the data-socket handler
// gives it, copies read data into the caller's buffer and the block cache, and reports every
// outcome to the file's data manager as an event (5 read, 6 write, 7 opened, 8 closed).
//
// Threads: events run on the I/O thread; ReadBlock and WriteBlock may come from any thread.
// Packets are queued and written one after another, each from a buffer of its own.
#pragma once

#include <atomic>
#include <memory>

#include "CDrdDataSocket.h"
#include "CFBitmap.h"
#include "CFileDataManagerLink.h"
#include "CFileInfo.h"
#include "DrdPacket.h"
#include "ReverseIdList.h"

class CPlxDataSocket : public CDrdDataSocket {
 public:
  CPlxDataSocket(std::weak_ptr<CFileDataManager> manager, std::shared_ptr<CReverseIdList> reverseList,
                 unsigned int socketId, unsigned int mode, std::shared_ptr<CFileInfo> fileInfo);

  void OnConnect(const boost::system::error_code& error) override;
  void OnClose() override;
  void OnReceiveBody() override;
  void OnSend(const boost::system::error_code& error) override;

  bool ReadBlock(REQUEST_BLOCK* request) override;
  bool WriteBlock(REQUEST_BLOCK* request) override;
  bool ProcessCommand() override;
  bool InitComplete() override { return m_openComplete; }
  bool IsBlockExist(long long offset) override;
  void ResetParentPointer() override { m_manager.Reset(); }

  // The text the storage server's signature of a block write covers before the block's bytes.
  static std::string BlockWriteText(const char* snack, unsigned int code, const char* juice, long long offset,
                                    unsigned int size);

  // Sends the block open of the file.
  bool FileTransStart();
  bool ResponseReverseConn(int result);
  bool FindReverseVector(int id);
  void EarseVector(int id);

  unsigned int GetOpenValue() const { return m_openValue; }
  const CFBitmap& GetBitmap() const { return m_bitmap; }

 private:
  void Notify(int event) { m_manager.Notify(GetSocketID(), event); }
  bool Malformed(const char* what);

  bool ProcessReverseConnect();
  bool ProcessBitmap();
  bool ProcessOpenReply();
  bool ProcessReadReply();
  bool ProcessWriteReply();

  CFileDataManagerLink m_manager;
  const std::shared_ptr<CReverseIdList> m_reverseList;
  const std::shared_ptr<CFileInfo> m_fileInfo;

  // A peer that connected to the file's port has named a reverse connection the file asked for.
  std::atomic<bool> m_identified{false};
  std::atomic<unsigned int> m_openValue{0};
  std::atomic<bool> m_openComplete{false};
  CFBitmap m_bitmap;
};
