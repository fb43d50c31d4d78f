// The connection to one data node of the node-directory path (mode 1): it opens the file at the
// node, sends the block reads the data-socket handler gives it, copies each block into the
// caller's buffer and the block cache, and reports every outcome to the file's data manager as
// an event (5 read, 7 node ready, 8 closed). It never writes.
//
// Threads: events run on the I/O thread; ReadBlock may come from any thread. Records are
// queued and written one after another, each from a buffer of its own.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "CDataSocket.h"
#include "CFileDataManagerLink.h"
#include "CFileInfo.h"
#include "CPacketSendQueue.h"
#include "CdsPacket.h"

class CCDSDataSocket : public CDataSocket {
 public:
  static constexpr uint32_t kOpenValue = 65637;
  static constexpr uint32_t kReadValue = 3500;
  // The body and its CRC must fit this.
  static constexpr unsigned int kBodyBufferSize = 66084;

  CCDSDataSocket(std::weak_ptr<CFileDataManager> manager, std::shared_ptr<CFileInfo> fileInfo,
                 unsigned int socketId);
  ~CCDSDataSocket() override;

  void OnConnect(const boost::system::error_code& error) override;
  void OnClose() override;
  void OnReceiveHeader() override;
  void OnReceiveBody() override;
  // Writes the next queued record.
  void OnSend(const boost::system::error_code& error) override;

  bool ReadBlock(REQUEST_BLOCK* request) override;
  bool WriteBlock(REQUEST_BLOCK*) override { return false; }
  bool ProcessCommand() override;
  bool InitComplete() override { return m_ready; }
  bool IsBlockExist(long long) override { return true; }
  void ResetParentPointer() override { m_manager.Reset(); }

  // Sends the open of the file.
  bool FileTransStart();

 private:
  void Notify(int event) { m_manager.Notify(GetSocketID(), event); }
  bool Send(std::vector<unsigned char> record);
  bool Fail(int error, const char* format);
  bool ProcessBlockData(const unsigned char* body, uint32_t length);

  CFileDataManagerLink m_manager;
  const std::shared_ptr<CFileInfo> m_fileInfo;

  // The record being received: the header, then its body and CRC.
  std::vector<unsigned char> m_packet = std::vector<unsigned char>(kCdsHeaderSize + kBodyBufferSize);
  std::atomic<bool> m_ready{false};
  CPacketSendQueue m_sendQueue;
};
