// The record of one open cloud file, shared (by std::shared_ptr) between its data manager, its
// data sockets and the file-open client.
//
// Threads: the marks and numbers are atomics, read and written from the command server's,
// the file-open client's and the I/O threads. The texts are written before the request that
// reads them is queued (the open and close texts by the command thread, the server address and
// juice by the file-open client before it raises its event), so they need no lock of their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "CUtility.h"

class CFileInfo {
 public:
  static constexpr unsigned long long kLargeFileSize = 20971520;  // 20 MiB
  static constexpr int kStorageTypeServed = 1;

  CFileInfo() = default;
  CFileInfo(unsigned long long userFileNo, int storageType, unsigned long long fileSize);
  CFileInfo(const CFileInfo&) = delete;
  CFileInfo& operator=(const CFileInfo&) = delete;

  // The file size; the used block count follows it.
  void SetFileSize(unsigned long long size);
  unsigned long long GetFileSize() const { return fileSize; }
  unsigned int GetUsedBlockCount() const { return usedBlockCount; }

  // The texts of the latest open or close request (at most 159 and 39 characters).
  void SetRequestTexts(const char* snackText, const char* authText);
  // The juice text of the open reply, at most 199 characters.
  void SetJuice(const char* juiceText, std::size_t length);

  std::u16string serverIP;
  std::u16string filePath;  // the local companion path given at open
  unsigned short serverPort = 0;
  std::atomic<unsigned long long> userFileNo{0};
  std::atomic<unsigned long long> storageFileNo{0};
  std::atomic<uint8_t> openRequest{0};  // an open at the file-open server is in flight
  std::atomic<uint8_t> nodeRequest{0};  // a node request is in flight
  std::atomic<unsigned long long> openFileSize{0};
  unsigned short lastRequestSpeed = 0;
  int storageType = 0;
  unsigned int openClientType = 0;
  std::atomic<uint8_t> writeMode{0};
  std::atomic<uint8_t> requestedMode{0};               // the mode asked for at the file-open server
  std::atomic<uint8_t> fileOpen{0};                    // the file-open server accepted the open
  std::atomic<unsigned long long> lastWriteOffset{0};  // the file's length after the writes
  std::atomic<uint8_t> writtenAndClosed{0};
  char snack[160] = {};
  char auth[40] = {};
  char juice[200] = {};
  UDM_PKT_SNACK snackInfo = {};  // the decoded snack; its code signs every server request

 private:
  std::atomic<unsigned long long> fileSize{0};
  std::atomic<unsigned int> usedBlockCount{0};
};
