// The one account the fake service holds: a folder tree of entries, a recycle bin, the used
// and capacity figures, the stored bytes of every storage file, and the tickets and account
// code that its tokens carry. Every server of the fake works on one shared instance.
// Thread-safe: every operation takes the model's mutex.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "StoredBlocks.h"

namespace fakecloud {

// Results the fake's servers return for the model's refusals.
namespace result {
constexpr int kOk = 0;
constexpr int kNameExists = -112;
constexpr int kTicketExpired = -932;
constexpr int kBadType = -928;
constexpr int kBadName = -931;
constexpr int kNotFound = -980;
}  // namespace result

constexpr uint32_t kFolder = 1;
constexpr uint32_t kFile = 2;

struct Entry {
  uint32_t type = kFile;
  uint64_t fileNo = 0;
  uint64_t parentNo = 0;
  uint64_t size = 0;
  uint32_t modifyTime = 0;
  uint32_t secondTime = 0;
  uint32_t uploadComplete = 0;
  uint64_t storageFileNo = 0;  // files only: the key of their stored bytes
  std::u16string name;

  bool IsFolder() const { return type == kFolder; }
};

struct BinEntry {
  Entry entry;
  int32_t deleteTime = 0;
  std::u16string fullPath;  // as the client gave it when deleting
};

// An operation's result code and the entry it produced or found.
struct ModelResult {
  int code = result::kOk;
  Entry entry;
};

struct BinResult {
  int code = result::kOk;
  BinEntry entry;
};

class AccountModel {
 public:
  static constexpr uint64_t kRootFolder = 1000;
  static constexpr uint64_t kDefaultCapacity = 5ull << 30;

  explicit AccountModel(uint32_t accountCode = 24680, std::string loginId = "kcuser");

  uint32_t AccountCode() const { return accountCode_; }
  const std::string& LoginId() const { return loginId_; }
  // A login token of this account, as the account server issues it.
  std::string IssueSnack() const;
  void AddTicket(const std::string& ticket);
  void RevokeTicket(const std::string& ticket);
  bool IsTicketValid(const std::string& ticket) const;
  // Auth keys of the Morvane service, handed out with the storage tickets.
  void AddMorvaneKey(const std::string& key);
  bool IsMorvaneKeyValid(const std::string& key) const;

  // Seconds since 1970 used for new time stamps; 0 (the default) follows the wall clock.
  void SetNow(uint32_t now);

  uint64_t RootFolder() const { return kRootFolder; }
  std::optional<Entry> Find(uint64_t fileNo) const;
  // "/a/b" from the root; "/" or "" is the root itself.
  std::optional<Entry> FindPath(const std::u16string& path) const;
  std::u16string PathOf(uint64_t fileNo) const;
  // The folder's entries ordered by name (code-unit order).
  std::vector<Entry> Children(uint64_t folderNo) const;

  // A new folder or file; a taken name answers kNameExists with the entry that holds it.
  ModelResult Insert(uint64_t parentNo, const std::u16string& name, uint32_t type);
  ModelResult Rename(uint64_t fileNo, const std::u16string& name);
  ModelResult Move(uint64_t fileNo, uint64_t parentNo);
  // Move and rename in one step: nothing changes unless the entry can take the name in parentNo.
  ModelResult MoveTo(uint64_t fileNo, uint64_t parentNo, const std::u16string& name);
  int SetModifyTime(uint64_t fileNo, uint32_t time);
  int SetFileSize(uint64_t fileNo, uint64_t size);
  int SetUploadComplete(uint64_t fileNo, uint32_t flag);

  // Moves the entry (with everything under it) into the recycle bin.
  BinResult MoveToBin(uint64_t fileNo, const std::u16string& fullPath);
  // Removes the entry and everything under it for good.
  ModelResult Destroy(uint64_t fileNo);
  // The recycle bin ordered by file number.
  std::vector<BinEntry> Bin() const;
  ModelResult DestroyFromBin(uint64_t fileNo);
  void EmptyBin();
  ModelResult Recover(uint64_t fileNo, uint64_t parentNo);
  // The folder at path, made along the way where missing.
  ModelResult MakePath(const std::u16string& path);

  // Used bytes: the sizes of every file in the tree and in the recycle bin.
  uint64_t UsedBytes() const;
  // The part of UsedBytes() that lies in the recycle bin.
  uint64_t BinBytes() const;
  uint64_t CapacityBytes() const;
  void SetCapacityBytes(uint64_t bytes);

  std::string StoredBytes(uint64_t storageFileNo) const;
  // Up to size stored bytes from offset, none past end: one block, without copying the file.
  std::string ReadStored(uint64_t storageFileNo, uint64_t offset, uint64_t size,
                         uint64_t end = UINT64_MAX) const;
  // The same bytes appended to out (a reply being built); returns how many.
  std::size_t AppendStored(std::vector<uint8_t>& out, uint64_t storageFileNo, uint64_t offset, uint64_t size,
                           uint64_t end = UINT64_MAX) const;
  void WriteStored(uint64_t storageFileNo, uint64_t offset, std::string_view data);
  // A write-mode open of a file: it gets a new storage file number (its old bytes go) and is
  // empty and unfinished until the upload completes. Nothing for an unknown file or a folder.
  std::optional<uint64_t> BeginUpload(uint64_t fileNo);
  // The file whose bytes are kept under the storage file number.
  std::optional<Entry> FindByStorage(uint64_t storageFileNo) const;

  // A finished file at parentNo/name holding contents, made or replaced whole in one step (an
  // existing file gets a new storage file number). kNameExists with the folder holding the name.
  ModelResult PutFile(uint64_t parentNo, const std::u16string& name, const std::string& contents,
                      uint32_t modifyTime);

  // A finished file with the given contents, for tests and demos.
  Entry SeedFile(uint64_t parentNo, const std::u16string& name, const std::string& contents);

 private:
  friend struct HostileNames;  // test support: testsupport/HostileNames.h

  uint32_t NowLocked() const;
  std::optional<Entry> ChildLocked(uint64_t folderNo, const std::u16string& name) const;
  bool IsInsideLocked(uint64_t fileNo, uint64_t folderNo) const;
  std::vector<uint64_t> SubtreeLocked(uint64_t fileNo) const;
  void EraseLocked(const std::vector<uint64_t>& fileNos);
  ModelResult InsertLocked(uint64_t parentNo, const std::u16string& name, uint32_t type);

  mutable std::mutex mutex_;
  uint32_t accountCode_;
  std::string loginId_;
  std::set<std::string> tickets_;
  std::set<std::string> morvaneKeys_;
  uint32_t now_ = 0;
  uint64_t nextFileNo_ = kRootFolder + 1;
  uint64_t nextStorageNo_ = 7000001;
  std::map<uint64_t, Entry> entries_;
  std::map<uint64_t, BinEntry> bin_;
  std::map<uint64_t, std::vector<Entry>> binContents_;  // what lay under a deleted folder
  std::map<uint64_t, StoredBlocks> stored_;
  uint64_t capacity_ = kDefaultCapacity;
};

}  // namespace fakecloud
