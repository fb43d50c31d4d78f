// The listing cache: in memory only, the folder entries and recycle-bin entries the metadata
// server has sent, and the account's used bytes and capacity. The metadata client answers
// listings from it and keeps it in step with every successful change.
//
// Markers: a folder being fetched page by page carries the loading marker in its index (more
// pages follow); a folder fetched empty carries the empty marker. Both also stand in the table
// under their own file numbers. The recycle bin is one list under index key 0.
//
// Thread-safe: each table and index has its own mutex; the figures and each kind of update have
// theirs. A listing reads the index and then the table entry by entry; an entry that vanished
// in between makes the listing a miss.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "CLocalDBTableT.h"
#include "UdmPacket.h"

class CLocalDB {
 public:
  static constexpr uint64_t kInitialCapacity = 1073741824;
  // Results of the listing look-ups.
  static constexpr int kHit = 0;
  static constexpr int kMiss = -1;
  static constexpr int kContinuationGone = -2;  // the page to continue after is no longer listed

  // Puts the entry in the folder table; when new and its folder is cached, appends it to the
  // folder's listing. Returns 200 when an entry was replaced (listing unchanged), else 0.
  int InsertFile(const UDM_FILEINFO_ITEM_NEW& entry);
  // Removes the entry and its listing place. With subtract (the entry's bytes are freed), lowers
  // the used bytes by a finished file's size; for anything else the figure is reloaded.
  int DeleteFile(uint64_t fileNo, bool subtract);
  // Applies a move and/or rename. An entry moved into a folder that is not cached leaves the
  // cache. -1 when the entry is absent.
  int UpdateFile(uint64_t fileNo, const UDM_PKT_FILUPD_REQ_NEW& request);
  // New size and both time stamps now; a size that changed (or a file not cached) sets the
  // reload flag.
  int UpdateFileSize(uint64_t fileNo, uint64_t size);
  int UpdateModifyTime(uint64_t fileNo, uint32_t time);
  // After an upload finished: sets the flag and the reload flag.
  int UpdateUpOkFlag(uint64_t fileNo, uint32_t flag);

  // Answers a folder listing request from the cache: the reply packet (version 257, code
  // 0x1011, the request's key, ret 0, count, more, count 568-byte entries from +28).
  int SelectFile_LDB(const UDM_PKT_FILSEL_REQ_NEW& request, std::vector<uint8_t>& answer);
  // Puts the entries in the table and appends each to its folder's listing, where an entry
  // already listed keeps its place; returns how many.
  int SaveFileList(const UDM_FILEINFO_ITEM_NEW* entries, int count);
  // The loading marker enters the folder's listing only when the listing is still empty.
  void InsertMoreFake(uint64_t folder);
  void DeleteMoreFake(uint64_t folder);
  void InsertEmptyFake(uint64_t folder);
  // Drops a folder's listing (a fetch that failed part way), so the next listing asks the server.
  void ForgetFolder(uint64_t folder);

  int InsertFile_RecycleBin(const UDM_FILEINFO_ITEM_DEL& entry);
  int DeleteFile_RecycleBin(uint64_t fileNo, bool subtract);
  // Answers a recycle-bin listing: code 0x10F7, 1,092-byte entries from +28.
  int RecycleBinSelect_LDB(uint32_t key, uint32_t limit, uint8_t has_next, uint64_t fno_next,
                           std::vector<uint8_t>& answer);
  int SaveFileList_RecycleBin(const UDM_FILEINFO_ITEM_DEL* entries, int count);
  void InsertMoreFake_RecycleBin();
  void DeleteMoreFake_RecycleBin();
  void InsertEmptyFake_RecycleBin();
  void ForgetRecycleBin();

  // Empty the folder (recycle-bin) cache and set the reload flag of the figures.
  void ResetFileTbl();
  void ResetRecycleBin();

  // Ignored when 0; otherwise stored, and the next used-capacity request may be answered here.
  void Set_FSUsed(uint64_t used);
  // Ignored when 0.
  void Set_FSCapacity(uint64_t capacity);
  // Lowers the used bytes by size, not below 0; ignored when 0.
  void Del_FSUsed(uint64_t size);
  // The next used-capacity request goes to the server.
  void ReloadFSUsed();
  bool IsReloadFSUsed();
  uint64_t GetFSUsed();
  uint64_t GetFSCapacity();

 private:
  using FileTable = CLocalDBTableT<z_st_LDB_FileInfoKey, UDM_FILEINFO_ITEM_NEW>;
  using BinTable = CLocalDBTableT<z_st_LDB_FileInfoKey, UDM_FILEINFO_ITEM_DEL>;

  void FreeBytesOf(bool found, uint32_t type, uint32_t upOkFlag, uint64_t size);
  // Store a marker entry: only its file number (and, in a folder, its parent) is set.
  void MakeFakeFileInfo(uint64_t fileNo, uint64_t folder);
  void MakeFakeFileInfo_RecycleBin(uint64_t fileNo);

  FileTable m_files;
  CLocalDBIndexT<z_st_LDB_FileInfoIX_PFNO> m_fileIndex;
  BinTable m_bin;
  CLocalDBIndexT<z_st_LDB_FileInfoIX_PFNO_Del> m_binIndex;

  std::mutex m_figuresMutex;
  uint64_t m_used = 0;
  uint64_t m_capacity = kInitialCapacity;
  uint32_t m_reload = 1;

  std::mutex m_sizeMutex;
  std::mutex m_timeMutex;
  std::mutex m_flagMutex;
};
