#include "CLocalDB.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "ByteCoding.h"

namespace {

constexpr uint64_t kBinKey = 0;
constexpr uint32_t kFileEntry = 2;        // entry type of a file (1: folder)
constexpr std::size_t kAnswerFixed = 28;  // header, ret, count, more

// Walks a folder's (or the bin's) file numbers in listing order and builds the answer packet.
// isContinuation tells the entry after which the page starts; null lists from the first.
template <typename Table, typename Item, typename Match>
int ListFromCache(const Table& table, const std::vector<uint64_t>& numbers, std::size_t page,
                  Match isContinuation, bool skipping, uint16_t code, uint32_t key,
                  std::vector<uint8_t>& answer) {
  std::vector<Item> listed;
  int32_t more = 0;
  for (uint64_t fileNo : numbers) {
    Item item;
    if (table.Select(fileNo, item) != 0) return CLocalDB::kMiss;
    if (fileNo == kEmptyMarkerFileNo) continue;
    if (fileNo == kLoadingMarkerFileNo) {
      more = 1;
      continue;
    }
    if (skipping) {
      skipping = !isContinuation(item);
      continue;
    }
    if (listed.size() == page) {
      more = 1;
      break;
    }
    listed.push_back(item);
  }
  // Still loading: the page to continue after may not have arrived yet.
  if (skipping && !more) return CLocalDB::kContinuationGone;

  answer.assign(kAnswerFixed + listed.size() * sizeof(Item), 0);
  UDM_PKT_HEAD head;
  head.Set(kUdmVersion, UdmReplyCode(code), key, static_cast<uint32_t>(answer.size() - kPacketHeaderSize));
  PutFixed(answer, 0, head);
  PutFixed(answer, 20, static_cast<int32_t>(listed.size()));
  PutFixed(answer, 24, more);
  for (std::size_t i = 0; i < listed.size(); ++i)
    PutFixed(answer, kAnswerFixed + i * sizeof(Item), listed[i]);
  return CLocalDB::kHit;
}

bool SameName(const char16_t* a, const char16_t* b) {
  for (std::size_t i = 0; i < kWideFieldUnits; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

}  // namespace

int CLocalDB::InsertFile(const UDM_FILEINFO_ITEM_NEW& entry) {
  bool folderCached = m_fileIndex.Has(entry.p_no);
  int result = m_files.Insert(entry.usr_fileno, entry);
  if (result == 0 && folderCached) m_fileIndex.Insert(entry.p_no, entry.usr_fileno);
  return result;
}

int CLocalDB::DeleteFile(uint64_t fileNo, bool subtract) {
  UDM_FILEINFO_ITEM_NEW gone{};
  const bool found = m_files.Delete(fileNo, &gone) == 0;
  if (found) m_fileIndex.Delete(gone.p_no, fileNo);
  if (subtract) FreeBytesOf(found, gone.type, gone.up_ok_flag, gone.size);
  return found ? 0 : -1;
}

// Only a finished file's cached size is what the server counts for it; a folder's contents, a
// file still uploading or one the cache does not hold leave the figure to the server.
void CLocalDB::FreeBytesOf(bool found, uint32_t type, uint32_t upOkFlag, uint64_t size) {
  if (found && type == kFileEntry && upOkFlag == 1)
    Del_FSUsed(size);
  else
    ReloadFSUsed();
}

int CLocalDB::UpdateFile(uint64_t fileNo, const UDM_PKT_FILUPD_REQ_NEW& request) {
  UDM_FILEINFO_ITEM_NEW entry;
  if (m_files.Select(fileNo, entry) != 0) return -1;
  uint64_t oldParent = entry.p_no;
  if (request.rename_flag) {
    std::memcpy(entry.name, request.name, sizeof entry.name);
    entry.name[kWideFieldUnits - 1] = 0;
  }
  if (request.move_flag) entry.p_no = request.p_no;

  // A cached destination keeps the entry, now at the end of its listing; otherwise it leaves.
  bool destinationCached = m_fileIndex.Has(entry.p_no);
  m_fileIndex.Delete(oldParent, fileNo);
  if (destinationCached) {
    m_files.Update(fileNo, entry);
    m_fileIndex.Insert(entry.p_no, fileNo);
  } else {
    m_files.Delete(fileNo);
  }
  return 0;
}

// Whether the server counted the old size or already the new one when the figure was last read
// is not known here, so the next figure comes from the server.
int CLocalDB::UpdateFileSize(uint64_t fileNo, uint64_t size) {
  std::lock_guard lock(m_sizeMutex);
  UDM_FILEINFO_ITEM_NEW entry;
  const bool found = m_files.Select(fileNo, entry) == 0;
  if (!found || entry.size != size) ReloadFSUsed();
  if (!found) return -1;
  entry.size = size;
  entry.modify_tm = entry.second_tm = static_cast<uint32_t>(std::time(nullptr));
  m_files.Update(fileNo, entry);
  return 0;
}

int CLocalDB::UpdateModifyTime(uint64_t fileNo, uint32_t time) {
  std::lock_guard lock(m_timeMutex);
  UDM_FILEINFO_ITEM_NEW entry;
  if (m_files.Select(fileNo, entry) != 0) return -1;
  entry.modify_tm = entry.second_tm = time;
  return m_files.Update(fileNo, entry);
}

// A finished upload may change what the server counts for the file.
int CLocalDB::UpdateUpOkFlag(uint64_t fileNo, uint32_t flag) {
  ReloadFSUsed();
  std::lock_guard lock(m_flagMutex);
  UDM_FILEINFO_ITEM_NEW entry;
  if (m_files.Select(fileNo, entry) != 0) return -1;
  entry.up_ok_flag = flag;
  return m_files.Update(fileNo, entry);
}

int CLocalDB::SelectFile_LDB(const UDM_PKT_FILSEL_REQ_NEW& request, std::vector<uint8_t>& answer) {
  uint64_t folder = request.p_no;
  std::vector<uint64_t> numbers;
  m_fileIndex.Select(folder, numbers);
  if (numbers.empty()) return kMiss;
  uint32_t limit = request.limit;
  std::size_t page = limit == 0 ? kFolderPageEntries : std::min<uint32_t>(limit, kFolderPageEntries);
  char16_t after[kWideFieldUnits];
  std::memcpy(after, request.name_next, sizeof after);
  after[kWideFieldUnits - 1] = 0;
  // A continuation without a name lists from the start.
  bool skipping = request.has_next == 1 && after[0] != 0;
  auto isContinuation = [&after](const UDM_FILEINFO_ITEM_NEW& item) { return SameName(item.name, after); };
  return ListFromCache<FileTable, UDM_FILEINFO_ITEM_NEW>(m_files, numbers, page, isContinuation, skipping,
                                                         UDM_FILSEL, request.head.key, answer);
}

// An entry the cache lists already (made or renamed while its folder was still being fetched,
// so that a later page carries it again) keeps its one place; one listed under another folder
// leaves that folder's listing.
int CLocalDB::SaveFileList(const UDM_FILEINFO_ITEM_NEW* entries, int count) {
  for (int i = 0; i < count; ++i) {
    const UDM_FILEINFO_ITEM_NEW& entry = entries[i];
    UDM_FILEINFO_ITEM_NEW held{};
    const bool known = m_files.Select(entry.usr_fileno, held) == 0;
    m_files.Insert(entry.usr_fileno, entry);
    if (known && held.p_no == entry.p_no && m_fileIndex.Contains(entry.p_no, entry.usr_fileno)) continue;
    if (known) m_fileIndex.Delete(held.p_no, entry.usr_fileno);
    m_fileIndex.Insert(entry.p_no, entry.usr_fileno);
  }
  return count;
}

void CLocalDB::MakeFakeFileInfo(uint64_t fileNo, uint64_t folder) {
  UDM_FILEINFO_ITEM_NEW marker{};
  marker.usr_fileno = fileNo;
  marker.p_no = folder;
  m_files.Insert(fileNo, marker);
}

void CLocalDB::InsertMoreFake(uint64_t folder) {
  MakeFakeFileInfo(kLoadingMarkerFileNo, folder);
  if (!m_fileIndex.Has(folder)) m_fileIndex.Insert(folder, kLoadingMarkerFileNo);
}

void CLocalDB::DeleteMoreFake(uint64_t folder) { m_fileIndex.Delete(folder, kLoadingMarkerFileNo); }

void CLocalDB::InsertEmptyFake(uint64_t folder) {
  MakeFakeFileInfo(kEmptyMarkerFileNo, folder);
  m_fileIndex.Insert(folder, kEmptyMarkerFileNo);
}

void CLocalDB::ForgetFolder(uint64_t folder) {
  for (uint64_t fileNo : m_fileIndex.Take(folder))
    if (fileNo != kLoadingMarkerFileNo && fileNo != kEmptyMarkerFileNo) m_files.Delete(fileNo);
}

int CLocalDB::InsertFile_RecycleBin(const UDM_FILEINFO_ITEM_DEL& entry) {
  bool binCached = m_binIndex.Has(kBinKey);
  int result = m_bin.Insert(entry.usr_fileno, entry);
  if (result == 0 && binCached) m_binIndex.Insert(kBinKey, entry.usr_fileno);
  return result;
}

int CLocalDB::DeleteFile_RecycleBin(uint64_t fileNo, bool subtract) {
  UDM_FILEINFO_ITEM_DEL gone{};
  const bool found = m_bin.Delete(fileNo, &gone) == 0;
  if (found) m_binIndex.Delete(kBinKey, fileNo);
  if (subtract) FreeBytesOf(found, gone.type, static_cast<uint32_t>(gone.up_ok_flag), gone.size);
  return found ? 0 : -1;
}

int CLocalDB::RecycleBinSelect_LDB(uint32_t key, uint32_t limit, uint8_t has_next, uint64_t fno_next,
                                   std::vector<uint8_t>& answer) {
  std::vector<uint64_t> numbers;
  m_binIndex.Select(kBinKey, numbers);
  if (numbers.empty()) return kMiss;
  std::size_t page = limit >= 1 && limit <= kRecyclePageEntries ? limit : kRecyclePageEntries;
  auto isContinuation = [fno_next](const UDM_FILEINFO_ITEM_DEL& item) { return item.usr_fileno == fno_next; };
  return ListFromCache<BinTable, UDM_FILEINFO_ITEM_DEL>(m_bin, numbers, page, isContinuation, has_next == 1,
                                                        UDM_RCLSEL, key, answer);
}

// An entry the bin lists already (deleted while the bin was being fetched) keeps its one place.
int CLocalDB::SaveFileList_RecycleBin(const UDM_FILEINFO_ITEM_DEL* entries, int count) {
  for (int i = 0; i < count; ++i) {
    m_bin.Insert(entries[i].usr_fileno, entries[i]);
    if (!m_binIndex.Contains(kBinKey, entries[i].usr_fileno))
      m_binIndex.Insert(kBinKey, entries[i].usr_fileno);
  }
  return count;
}

void CLocalDB::MakeFakeFileInfo_RecycleBin(uint64_t fileNo) {
  UDM_FILEINFO_ITEM_DEL marker{};
  marker.usr_fileno = fileNo;
  m_bin.Insert(fileNo, marker);
}

void CLocalDB::InsertMoreFake_RecycleBin() {
  MakeFakeFileInfo_RecycleBin(kLoadingMarkerFileNo);
  if (!m_binIndex.Has(kBinKey)) m_binIndex.Insert(kBinKey, kLoadingMarkerFileNo);
}

void CLocalDB::DeleteMoreFake_RecycleBin() { m_binIndex.Delete(kBinKey, kLoadingMarkerFileNo); }

void CLocalDB::InsertEmptyFake_RecycleBin() {
  MakeFakeFileInfo_RecycleBin(kEmptyMarkerFileNo);
  m_binIndex.Insert(kBinKey, kEmptyMarkerFileNo);
}

void CLocalDB::ForgetRecycleBin() {
  for (uint64_t fileNo : m_binIndex.Take(kBinKey))
    if (fileNo != kLoadingMarkerFileNo && fileNo != kEmptyMarkerFileNo) m_bin.Delete(fileNo);
}

void CLocalDB::ResetFileTbl() {
  m_fileIndex.Clear();
  {
    std::lock_guard lock(m_figuresMutex);
    m_reload = 1;
  }
  m_files.Clear();
}

void CLocalDB::ResetRecycleBin() {
  {
    std::lock_guard lock(m_figuresMutex);
    m_reload = 1;
  }
  m_binIndex.Clear();
  m_bin.Clear();
}

void CLocalDB::Set_FSUsed(uint64_t used) {
  if (used == 0) return;
  std::lock_guard lock(m_figuresMutex);
  m_used = used;
  m_reload = 0;
}

void CLocalDB::Set_FSCapacity(uint64_t capacity) {
  if (capacity == 0) return;
  std::lock_guard lock(m_figuresMutex);
  m_capacity = capacity;
}

void CLocalDB::Del_FSUsed(uint64_t size) {
  if (size == 0) return;
  std::lock_guard lock(m_figuresMutex);
  m_used = m_used > size ? m_used - size : 0;
}

void CLocalDB::ReloadFSUsed() {
  std::lock_guard lock(m_figuresMutex);
  m_reload = 1;
}

bool CLocalDB::IsReloadFSUsed() {
  std::lock_guard lock(m_figuresMutex);
  return m_reload != 0;
}

uint64_t CLocalDB::GetFSUsed() {
  std::lock_guard lock(m_figuresMutex);
  return m_used;
}

uint64_t CLocalDB::GetFSCapacity() {
  std::lock_guard lock(m_figuresMutex);
  return m_capacity;
}
