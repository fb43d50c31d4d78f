/*
 * Keeps one account's folders, files, bin and access keys in memory. The tree is a flat map from
 * file number to entry, and each entry names its parent, so listing, path lookup and subtree
 * collection are searches through that map. File contents sit in a second map under a storage
 * number, which changes when a file is replaced while its file number stays. Binning takes entries
 * out of the tree but leaves their contents until they are destroyed. The Locked helpers expect
 * mutex_ to be held by their caller, which locks it once for the whole operation.
 */
#include "AccountModel.h"

#include <algorithm>
#include <ctime>

#include "Tokens.h"

namespace fakecloud {

// The root exists from the start, and renaming, moving, binning and destroying refuse it, so path
// walks can fetch it without a check. Searches for children skip it by number, whatever its own
// parentNo holds.
AccountModel::AccountModel(uint32_t accountCode, std::string loginId)
    : accountCode_(accountCode), loginId_(std::move(loginId)) {
  Entry root;
  root.type = kFolder;
  root.fileNo = kRootFolder;
  root.uploadComplete = 1;
  entries_[kRootFolder] = root;
}

std::string AccountModel::IssueSnack() const {
  std::lock_guard lock(mutex_);
  // The login is cut to its first 19 characters; a shorter one goes in whole.
  return MakeSnack({loginId_.substr(0, 19), 1, 2, accountCode_});
}

void AccountModel::AddTicket(const std::string& ticket) {
  std::lock_guard lock(mutex_);
  tickets_.insert(ticket);
}

void AccountModel::RevokeTicket(const std::string& ticket) {
  std::lock_guard lock(mutex_);
  tickets_.erase(ticket);
}

bool AccountModel::IsTicketValid(const std::string& ticket) const {
  std::lock_guard lock(mutex_);
  return tickets_.count(ticket) > 0;
}

void AccountModel::AddMorvaneKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  morvaneKeys_.insert(key);
}

bool AccountModel::IsMorvaneKeyValid(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return morvaneKeys_.count(key) > 0;
}

void AccountModel::SetNow(uint32_t now) {
  std::lock_guard lock(mutex_);
  now_ = now;
}

// Zero means that no time is set, so SetNow(0) returns the model to the system clock.
uint32_t AccountModel::NowLocked() const { return now_ ? now_ : static_cast<uint32_t>(std::time(nullptr)); }

std::optional<Entry> AccountModel::Find(uint64_t fileNo) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(fileNo);
  if (it == entries_.end()) return std::nullopt;
  // The caller gets a copy, which stays valid after the lock is released but does not follow later
  // changes.
  return it->second;
}

// Names are compared exactly, upper and lower case being different. Inserting, renaming and moving
// use this search to keep names unique within a folder.
std::optional<Entry> AccountModel::ChildLocked(uint64_t folderNo, const std::u16string& name) const {
  for (const auto& [fileNo, entry] : entries_)
    if (entry.parentNo == folderNo && entry.name == name && fileNo != kRootFolder) return entry;
  return std::nullopt;
}

// Walks down from the root one name at a time. Empty parts are skipped, so "/a//b/" finds the same
// entry as "a/b", and "" or "/" gives the root.
std::optional<Entry> AccountModel::FindPath(const std::u16string& path) const {
  std::lock_guard lock(mutex_);
  std::optional<Entry> current = entries_.at(kRootFolder);
  std::size_t start = 0;
  // After a trailing slash, start equals the path's size; substr allows that and gives an empty
  // last part.
  while (current && start <= path.size()) {
    std::size_t slash = path.find(u'/', start);
    std::u16string part =
        path.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start);
    // A file with another name after it has no child to offer, so "/file/x" ends the walk with
    // nothing found.
    if (!part.empty()) current = current->IsFolder() ? ChildLocked(current->fileNo, part) : std::nullopt;
    if (slash == std::u16string::npos) break;
    start = slash + 1;
  }
  return current;
}

std::u16string AccountModel::PathOf(uint64_t fileNo) const {
  std::lock_guard lock(mutex_);
  std::u16string path;
  // Climbs from the entry to the root and puts each name in front. An unknown number adds no name
  // and so gives "/", the same as the root.
  for (auto it = entries_.find(fileNo); it != entries_.end() && it->first != kRootFolder;
       it = entries_.find(it->second.parentNo))
    path = u"/" + it->second.name + path;
  return path.empty() ? u"/" : path;
}

std::vector<Entry> AccountModel::Children(uint64_t folderNo) const {
  std::lock_guard lock(mutex_);
  std::vector<Entry> children;
  for (const auto& [fileNo, entry] : entries_)
    if (entry.parentNo == folderNo && fileNo != kRootFolder) children.push_back(entry);
  // Sorts by UTF-16 code unit, so "B" comes before "a".
  std::sort(children.begin(), children.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return children;
}

// Checks type, name, parent and clash in that order, and changes nothing until all have passed. On
// a clash the existing entry comes back with kNameExists; MakePath and PutFile rely on it to carry
// on with that entry.
ModelResult AccountModel::InsertLocked(uint64_t parentNo, const std::u16string& name, uint32_t type) {
  if (type != kFolder && type != kFile) return {result::kBadType, {}};
  if (name.empty() || name.find(u'/') != std::u16string::npos) return {result::kBadName, {}};
  auto parent = entries_.find(parentNo);
  if (parent == entries_.end() || !parent->second.IsFolder()) return {result::kNotFound, {}};
  if (auto existing = ChildLocked(parentNo, name)) return {result::kNameExists, *existing};
  Entry entry;
  entry.type = type;
  entry.fileNo = nextFileNo_++;
  entry.parentNo = parentNo;
  entry.modifyTime = entry.secondTime = NowLocked();
  // A folder is complete at once. A file starts incomplete and gets its own storage number, under
  // which its contents will be kept.
  entry.uploadComplete = type == kFolder ? 1 : 0;
  if (type == kFile) entry.storageFileNo = nextStorageNo_++;
  entry.name = name;
  entries_[entry.fileNo] = entry;
  return {result::kOk, entry};
}

ModelResult AccountModel::Insert(uint64_t parentNo, const std::u16string& name, uint32_t type) {
  std::lock_guard lock(mutex_);
  return InsertLocked(parentNo, name, type);
}

ModelResult AccountModel::Rename(uint64_t fileNo, const std::u16string& name) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(fileNo);
  if (it == entries_.end() || fileNo == kRootFolder) return {result::kNotFound, {}};
  if (name.empty() || name.find(u'/') != std::u16string::npos) return {result::kBadName, {}};
  // A match with the entry itself is no clash, so renaming to the present name succeeds.
  if (auto existing = ChildLocked(it->second.parentNo, name); existing && existing->fileNo != fileNo)
    return {result::kNameExists, *existing};
  it->second.name = name;
  return {result::kOk, it->second};
}

// Climbs from folderNo towards the root looking for fileNo; a folder counts as inside itself. If
// folder 5 lies in folder 3, asking whether 5 is inside 3 visits 5, then 3, and answers true.
// Stopping at the root keeps the climb from following the root's own parentNo.
bool AccountModel::IsInsideLocked(uint64_t fileNo, uint64_t folderNo) const {
  for (auto it = entries_.find(folderNo); it != entries_.end(); it = entries_.find(it->second.parentNo)) {
    if (it->first == fileNo) return true;
    if (it->first == kRootFolder) break;
  }
  return false;
}

ModelResult AccountModel::Move(uint64_t fileNo, uint64_t parentNo) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(fileNo);
  auto parent = entries_.find(parentNo);
  // Moving a folder below itself would form a ring cut off from the root, and PathOf would then
  // climb without end. That case is reported as kNotFound, like a missing entry.
  if (it == entries_.end() || fileNo == kRootFolder || parent == entries_.end() ||
      !parent->second.IsFolder() || IsInsideLocked(fileNo, parentNo))
    return {result::kNotFound, {}};
  if (auto existing = ChildLocked(parentNo, it->second.name); existing && existing->fileNo != fileNo)
    return {result::kNameExists, *existing};
  it->second.parentNo = parentNo;
  return {result::kOk, it->second};
}

// Moves and renames under one lock, so no other thread sees the new parent with the old name. The
// clash is tested for the new name in the new folder, before either field is written.
ModelResult AccountModel::MoveTo(uint64_t fileNo, uint64_t parentNo, const std::u16string& name) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(fileNo);
  auto parent = entries_.find(parentNo);
  if (it == entries_.end() || fileNo == kRootFolder || parent == entries_.end() ||
      !parent->second.IsFolder() || IsInsideLocked(fileNo, parentNo))
    return {result::kNotFound, {}};
  if (name.empty() || name.find(u'/') != std::u16string::npos) return {result::kBadName, {}};
  if (auto existing = ChildLocked(parentNo, name); existing && existing->fileNo != fileNo)
    return {result::kNameExists, *existing};
  it->second.parentNo = parentNo;
  it->second.name = name;
  return {result::kOk, it->second};
}

int AccountModel::SetModifyTime(uint64_t fileNo, uint32_t time) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(fileNo);
  if (it == entries_.end()) return result::kNotFound;
  it->second.modifyTime = it->second.secondTime = time;
  return result::kOk;
}

// Changes the recorded size alone, which is what UsedBytes adds up; the stored contents are not
// cut or extended.
int AccountModel::SetFileSize(uint64_t fileNo, uint64_t size) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(fileNo);
  if (it == entries_.end() || it->second.IsFolder()) return result::kNotFound;
  it->second.size = size;
  return result::kOk;
}

int AccountModel::SetUploadComplete(uint64_t fileNo, uint32_t flag) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(fileNo);
  if (it == entries_.end()) return result::kNotFound;
  it->second.uploadComplete = flag;
  return result::kOk;
}

// The list is both the result and the queue: children found are appended and later visited
// themselves. If 3 holds 4 and 5, and 4 holds 6, it grows from 3 to 4 and 5, then 6. The starting
// entry is always first, which MoveToBin depends on. The loop uses an index because push_back may
// move the elements.
std::vector<uint64_t> AccountModel::SubtreeLocked(uint64_t fileNo) const {
  std::vector<uint64_t> found{fileNo};
  for (std::size_t i = 0; i < found.size(); ++i)
    for (const auto& [childNo, entry] : entries_)
      if (entry.parentNo == found[i] && childNo != kRootFolder) found.push_back(childNo);
  return found;
}

void AccountModel::EraseLocked(const std::vector<uint64_t>& fileNos) {
  for (uint64_t fileNo : fileNos) {
    auto it = entries_.find(fileNo);
    if (it == entries_.end()) continue;
    // The contents must go before the entry, which holds the storage number needed to find them.
    stored_.erase(it->second.storageFileNo);
    entries_.erase(it);
  }
}

BinResult AccountModel::MoveToBin(uint64_t fileNo, const std::u16string& fullPath) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(fileNo);
  if (it == entries_.end() || fileNo == kRootFolder) return {result::kNotFound, {}};
  // The entry is copied here because the erasing below invalidates the iterator.
  BinEntry binned{it->second, static_cast<int32_t>(NowLocked()), fullPath};
  std::vector<uint64_t> subtree = SubtreeLocked(fileNo);
  std::vector<Entry>& contents = binContents_[fileNo];
  // Starts at 1 because element 0 is the binned entry itself, which goes to bin_. Everything below
  // it is kept apart, so Bin() lists a deleted folder as one item.
  for (std::size_t i = 1; i < subtree.size(); ++i) contents.push_back(entries_.at(subtree[i]));
  // Erases from the tree directly instead of through EraseLocked, which would also drop the
  // contents that Recover needs.
  for (uint64_t no : subtree) entries_.erase(no);
  bin_[fileNo] = binned;
  return {result::kOk, binned};
}

ModelResult AccountModel::Destroy(uint64_t fileNo) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(fileNo);
  if (it == entries_.end() || fileNo == kRootFolder) return {result::kNotFound, {}};
  Entry gone = it->second;
  EraseLocked(SubtreeLocked(fileNo));
  return {result::kOk, gone};
}

std::vector<BinEntry> AccountModel::Bin() const {
  std::lock_guard lock(mutex_);
  std::vector<BinEntry> entries;
  for (const auto& [fileNo, entry] : bin_) entries.push_back(entry);
  return entries;
}

ModelResult AccountModel::DestroyFromBin(uint64_t fileNo) {
  std::lock_guard lock(mutex_);
  auto it = bin_.find(fileNo);
  if (it == bin_.end()) return {result::kNotFound, {}};
  Entry gone = it->second.entry;
  stored_.erase(gone.storageFileNo);
  // Files inside a binned folder have contents of their own, so these are dropped before the list
  // naming them is erased.
  for (const Entry& inner : binContents_[fileNo]) stored_.erase(inner.storageFileNo);
  binContents_.erase(fileNo);
  bin_.erase(it);
  return {result::kOk, gone};
}

void AccountModel::EmptyBin() {
  std::lock_guard lock(mutex_);
  // Contents are dropped first, while both maps still hold the storage numbers.
  for (const auto& [fileNo, entry] : bin_) stored_.erase(entry.entry.storageFileNo);
  for (const auto& [fileNo, inner] : binContents_)
    for (const Entry& entry : inner) stored_.erase(entry.storageFileNo);
  bin_.clear();
  binContents_.clear();
}

// Puts a binned entry back under its old file number in the given folder. A name already taken
// there refuses the recovery and leaves the bin as it was.
ModelResult AccountModel::Recover(uint64_t fileNo, uint64_t parentNo) {
  std::lock_guard lock(mutex_);
  auto it = bin_.find(fileNo);
  auto parent = entries_.find(parentNo);
  if (it == bin_.end() || parent == entries_.end() || !parent->second.IsFolder())
    return {result::kNotFound, {}};
  Entry restored = it->second.entry;
  if (auto existing = ChildLocked(parentNo, restored.name)) return {result::kNameExists, *existing};
  restored.parentNo = parentNo;
  entries_[fileNo] = restored;
  // Inner entries need no change because they refer to their parent by number. If folder 7 with
  // file 8 is recovered into folder 3, 7 gets parent 3 and 8 still has parent 7.
  for (const Entry& inner : binContents_[fileNo]) entries_[inner.fileNo] = inner;
  binContents_.erase(fileNo);
  bin_.erase(it);
  return {result::kOk, restored};
}

// Creates the folders of a path that are missing and returns the last one. With "/a/b" and "a"
// present, inserting "a" answers kNameExists with that folder, and "b" is then made inside it. An
// empty path returns the root.
ModelResult AccountModel::MakePath(const std::u16string& path) {
  std::lock_guard lock(mutex_);
  Entry current = entries_.at(kRootFolder);
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find(u'/', start);
    std::u16string part =
        path.substr(start, slash == std::u16string::npos ? std::u16string::npos : slash - start);
    if (!part.empty()) {
      ModelResult step = InsertLocked(current.fileNo, part, kFolder);
      // A file in the way cannot hold the next folder, so it is returned with kNameExists.
      if (step.code == result::kNameExists && !step.entry.IsFolder()) return step;
      if (step.code != result::kOk && step.code != result::kNameExists) return step;
      current = step.entry;
    }
    if (slash == std::u16string::npos) break;
    start = slash + 1;
  }
  return {result::kOk, current};
}

// Adds recorded sizes in the tree and in the bin, so binning a file frees no space; destroying it
// does.
uint64_t AccountModel::UsedBytes() const {
  std::lock_guard lock(mutex_);
  uint64_t used = 0;
  for (const auto& [fileNo, entry] : entries_) used += entry.size;
  for (const auto& [fileNo, entry] : bin_) used += entry.entry.size;
  for (const auto& [fileNo, inner] : binContents_)
    for (const Entry& entry : inner) used += entry.size;
  return used;
}

uint64_t AccountModel::BinBytes() const {
  std::lock_guard lock(mutex_);
  uint64_t used = 0;
  for (const auto& [fileNo, entry] : bin_) used += entry.entry.size;
  for (const auto& [fileNo, inner] : binContents_)
    for (const Entry& entry : inner) used += entry.size;
  return used;
}

uint64_t AccountModel::CapacityBytes() const {
  std::lock_guard lock(mutex_);
  return capacity_;
}

void AccountModel::SetCapacityBytes(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  capacity_ = bytes;
}

std::string AccountModel::StoredBytes(uint64_t storageFileNo) const {
  std::lock_guard lock(mutex_);
  auto it = stored_.find(storageFileNo);
  // An unknown storage number gives an empty string, the same as a file with no contents.
  return it == stored_.end() ? std::string() : it->second.All();
}

std::string AccountModel::ReadStored(uint64_t storageFileNo, uint64_t offset, uint64_t size,
                                     uint64_t end) const {
  std::lock_guard lock(mutex_);
  auto it = stored_.find(storageFileNo);
  if (it == stored_.end()) return {};
  return it->second.Read(offset, size, end);
}

std::size_t AccountModel::AppendStored(std::vector<uint8_t>& out, uint64_t storageFileNo, uint64_t offset,
                                       uint64_t size, uint64_t end) const {
  std::lock_guard lock(mutex_);
  auto it = stored_.find(storageFileNo);
  // An unknown storage number leaves the buffer as it was and returns 0.
  return it == stored_.end() ? 0 : it->second.AppendTo(out, offset, size, end);
}

void AccountModel::WriteStored(uint64_t storageFileNo, uint64_t offset, std::string_view data) {
  std::lock_guard lock(mutex_);
  // The first write to a storage number creates its blocks. The entry is not touched, so its size
  // and completion flag are set by separate calls.
  stored_[storageFileNo].Write(offset, data);
}

// Prepares a file for new contents: the old ones are dropped, the size and completion flag go to
// zero, and a new storage number is returned for the writes. The old number no longer leads to
// this file in FindByStorage.
std::optional<uint64_t> AccountModel::BeginUpload(uint64_t fileNo) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(fileNo);
  if (it == entries_.end() || it->second.IsFolder()) return std::nullopt;
  stored_.erase(it->second.storageFileNo);
  it->second.storageFileNo = nextStorageNo_++;
  it->second.size = 0;
  it->second.uploadComplete = 0;
  return it->second.storageFileNo;
}

std::optional<Entry> AccountModel::FindByStorage(uint64_t storageFileNo) const {
  std::lock_guard lock(mutex_);
  // Folders are skipped because InsertLocked gives them no storage number of their own. Binned
  // files are outside entries_ and are not found.
  for (const auto& [fileNo, entry] : entries_)
    if (!entry.IsFolder() && entry.storageFileNo == storageFileNo) return entry;
  return std::nullopt;
}

// Creates a complete file or replaces the contents of one with the same name, which keeps its file
// number. A folder of that name is returned with kNameExists.
ModelResult AccountModel::PutFile(uint64_t parentNo, const std::u16string& name, const std::string& contents,
                                  uint32_t modifyTime) {
  std::lock_guard lock(mutex_);
  ModelResult made = InsertLocked(parentNo, name, kFile);
  if (made.code == result::kNameExists && !made.entry.IsFolder()) {
    made.code = result::kOk;
    stored_.erase(made.entry.storageFileNo);
    // made.entry is a copy, so the new storage number reaches the tree when it is written to the
    // real entry below. For a newly created file that write changes nothing.
    made.entry.storageFileNo = nextStorageNo_++;
  }
  if (made.code != result::kOk) return made;
  Entry& entry = entries_.at(made.entry.fileNo);
  entry.storageFileNo = made.entry.storageFileNo;
  entry.size = contents.size();
  entry.modifyTime = entry.secondTime = modifyTime;
  entry.uploadComplete = 1;
  stored_[entry.storageFileNo] = StoredBlocks(contents);
  return {result::kOk, entry};
}

// Unlike PutFile, this does not replace: if the name is taken, the existing entry is returned
// unchanged. A new file keeps the modification time set by InsertLocked.
Entry AccountModel::SeedFile(uint64_t parentNo, const std::u16string& name, const std::string& contents) {
  std::lock_guard lock(mutex_);
  ModelResult made = InsertLocked(parentNo, name, kFile);
  auto it = entries_.find(made.entry.fileNo);
  if (made.code != result::kOk || it == entries_.end()) return made.entry;
  it->second.size = contents.size();
  it->second.uploadComplete = 1;
  stored_[it->second.storageFileNo] = StoredBlocks(contents);
  return it->second;
}

}  // namespace fakecloud
