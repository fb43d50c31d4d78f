/*
 * Turns an operation name and its parameters into calls on the account model and wraps the outcome
 * in a JSON reply. A typical handler parses its parameters, resolves paths to entries, makes one
 * changing call on the model and maps a failing result code to an HTTP status. Folders and files
 * live in the model; the service itself keeps just the unfinished uploads, under mutex_. An upload
 * goes from begin through parts in order, and reaches the model when the last byte is in. A
 * download goes from a path to a key, then from the key to bytes.
 */
#include "MorvaneService.h"

#include <jansson.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "Utf.h"

namespace fakecloud {
namespace {

using JsonPtr = std::unique_ptr<json_t, decltype(&json_decref)>;

constexpr char kJson[] = "application/json";
constexpr char kFolderType[] = "httpd/unix-directory";

// The JsonPtr owns the top-level object. Values put in with the "_new" calls pass their reference
// to the container, so inner objects stay raw pointers and must not be released separately.
JsonPtr NewObject() { return JsonPtr(json_object(), &json_decref); }

// The length is passed along, so the text need not end at a zero byte. For text that is not valid
// UTF-8 json_stringn gives null, and the key is then left out of the object.
void SetText(json_t* object, const char* key, const std::string& value) {
  json_object_set_new(object, key, json_stringn(value.data(), value.size()));
}

// Adds the status fields beside whatever payload the handler has already put into the object, and
// consumes it. Success is 0 in "resultCode" but 200 in "statusCode"; for a failure both carry the
// HTTP status.
MorvaneAnswer Reply(JsonPtr reply, int httpStatus, const std::string& message) {
  json_t* status = json_object();
  json_object_set_new(status, "statusCode", json_integer(httpStatus));
  json_object_set_new(status, "message", json_string(message.c_str()));
  json_object_set_new(reply.get(), "status", status);
  json_object_set_new(reply.get(), "resultCode", json_integer(httpStatus == 200 ? 0 : httpStatus));
  // json_dumps returns an allocated string, or null on failure. The answer copies it before it is
  // freed, and a null becomes an empty object.
  char* text = json_dumps(reply.get(), JSON_COMPACT);
  MorvaneAnswer answer{httpStatus, kJson, text ? text : "{}"};
  std::free(text);
  return answer;
}

MorvaneAnswer Ok(JsonPtr reply = NewObject()) { return Reply(std::move(reply), 200, "OK"); }
MorvaneAnswer Fail(int httpStatus, const std::string& message) {
  return Reply(NewObject(), httpStatus, message);
}

// For failures only: callers test for kOk first, since the default branch would report it as 404.
// A result code newly added to the model also ends up as 404 until it gets a case here.
MorvaneAnswer FromModel(int code, const std::string& what) {
  switch (code) {
    case result::kNameExists:
      return Fail(409, what + ": name taken");
    case result::kBadName:
    case result::kBadType:
      return Fail(400, what + ": bad name");
    default:
      return Fail(404, what + ": not found");
  }
}

// A missing parameter and an empty one look the same here; where the difference matters, as in
// Trash() and Download(), the caller asks params.count() first.
std::string ParamOf(const MorvaneParams& params, const std::string& name) {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

std::optional<uint64_t> NumberOf(const std::string& text) {
  // Up to 19 digits fit in 64 bits (the largest value has 20), so stoull cannot throw for
  // overflow. The digit check also shuts out signs and blanks, which stoull would accept.
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoull(text);
}

// A cloud path as the model takes it, or nothing when it is not absolute.
std::optional<std::u16string> PathParam(const MorvaneParams& params, const std::string& name) {
  const std::string path = ParamOf(params, name);
  if (path.empty() || path[0] != '/') return std::nullopt;
  return ToUtf16(path);
}

// The parent folder's path and the last component ("/a/b" -> "/a", "b").
std::pair<std::u16string, std::u16string> SplitPath(const std::u16string& path) {
  // Trailing slashes go first, so "/a/b/" splits like "/a/b"; a lone "/" is kept.
  std::u16string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == u'/') trimmed.pop_back();
  const std::size_t slash = trimmed.rfind(u'/');
  // For "/a" the slash is at 0, and one character is kept so that the parent is "/" and not empty.
  // "/" itself gives the parent "/" and an empty name.
  return {trimmed.substr(0, slash == 0 ? 1 : slash), trimmed.substr(slash + 1)};
}

// "yyyy/MM/dd HH:mm:ss" in Japan Standard Time, the service's zone.
std::string JstText(int64_t seconds) {
  // The zone offset is added by hand and the result formatted as UTC, so the machine's own time
  // zone has no effect: 0 becomes "1970/01/01 09:00:00". Japan has no summer time, so the fixed
  // nine hours suffice.
  const std::time_t inJst = static_cast<std::time_t>(seconds + 9 * 3600);
  std::tm fields{};
  gmtime_r(&inJst, &fields);
  char text[24];
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &fields);
  return text;
}

// Percent-encoding of every byte but the unreserved ones, as the client decodes item names.
std::string PercentEncoded(const std::string& text) {
  std::string out;
  // The bytes are taken as unsigned because isalnum is undefined for negative values and %02X
  // would print them sign-extended. A space becomes "%20", and each byte of a multi-byte UTF-8
  // character gets its own escape.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

// Returns a new reference that the caller must hand to a container. The href is passed separately
// because in the recycle bin it differs from the display path.
json_t* ItemJson(const Entry& entry, const std::string& path, const std::string& href) {
  const std::string name = ToUtf8(entry.name);
  json_t* item = json_object();
  SetText(item, "displayname", name);
  SetText(item, "displaypath", path);
  SetText(item, "href", href);
  SetText(item, "name", PercentEncoded(name));
  json_t* prop = json_object();
  SetText(prop, "actualsize", std::to_string(entry.size));
  SetText(prop, "contenttype", entry.IsFolder() ? kFolderType : "application/octet-stream");
  SetText(prop, "datetime", JstText(entry.modifyTime));
  SetText(prop, "size", std::to_string(entry.size));
  json_object_set_new(item, "prop", prop);
  return item;
}

std::string Joined(const std::string& folder, const std::u16string& name) {
  // The root already ends in a slash, so it is replaced by nothing: "/" and "a" give "/a", "/x"
  // and "a" give "/x/a".
  return (folder == "/" ? std::string() : folder) + "/" + ToUtf8(name);
}

// CRC-32 of zlib and IEEE 802.3, written here on its own so that the client's cannot hide a fault.
std::string Crc32Text(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // Works bit by bit from the low end: 0 minus the low bit is all ones when that bit is set, so
    // the polynomial is applied without a branch. The text "123456789" gives "cbf43926".
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  char text[9];
  // Padded to eight lower-case digits, because UploadPart() compares checksums as text; the same
  // value in upper case would not match.
  std::snprintf(text, sizeof text, "%08x", crc ^ 0xFFFFFFFFu);
  return text;
}

// Walks the tree below a folder and adds up the files; a folder's own size field is not counted,
// so an empty folder gives 0.
uint64_t BytesUnder(const AccountModel& model, const Entry& entry) {
  if (!entry.IsFolder()) return entry.size;
  uint64_t total = 0;
  for (const Entry& child : model.Children(entry.fileNo)) total += BytesUnder(model, child);
  return total;
}

// The recycle-bin number of an href "/<number>/...".
std::optional<uint64_t> BinNumberOf(const std::string& href) {
  if (href.size() < 2 || href[0] != '/') return std::nullopt;
  // For "/42/a/b" the second slash is at 3, so two characters are taken, "42". Without a second
  // slash the count is huge and substr stops at the end, so "/42" works too. The path after the
  // number is not compared with anything.
  return NumberOf(href.substr(1, href.find('/', 1) - 1));
}

}  // namespace

// Names are matched whole, so "upload" alone is unknown. An empty result makes the server answer
// its plain-text 404.
std::optional<MorvaneAnswer> MorvaneService::Answer(const std::string& operation, const MorvaneParams& params,
                                                    const std::string& body) {
  if (operation == "list") return List(params);
  if (operation == "mkdir") return Mkdir(params);
  if (operation == "delete") return Delete(params);
  if (operation == "move") return Move(params);
  if (operation == "dirinfo") return DirectoryInfo(params);
  if (operation == "storage") return StorageInfo();
  if (operation == "trash") return Trash(params);
  if (operation == "trash/restore") return Restore(params);
  if (operation == "trash/delete") return Shred(params);
  if (operation == "upload/begin") return UploadBegin(params);
  if (operation == "upload/part") return UploadPart(params, body);
  if (operation == "upload/abort") return UploadAbort(params);
  if (operation == "download/begin") return DownloadBegin(params);
  if (operation == "download") return Download(params);
  return std::nullopt;
}

std::size_t MorvaneService::UnfinishedUploads() const {
  std::lock_guard lock(mutex_);
  return uploads_.size();
}

MorvaneAnswer MorvaneService::List(const MorvaneParams& params) const {
  const std::optional<std::u16string> path = PathParam(params, "path");
  if (!path) return Fail(400, "list: bad path");
  const std::optional<Entry> folder = model_.FindPath(*path);
  if (!folder) return Fail(404, "list: not found");
  if (!folder->IsFolder()) return Fail(400, "list: not a folder");
  // The items' paths are built on the folder's path as the model gives it, not on the text of the
  // request.
  const std::string folderPath = ToUtf8(model_.PathOf(folder->fileNo));
  // Created after the last early return: it is a raw pointer until the response object takes it
  // over, and a return in between would leak it.
  json_t* items = json_array();
  const std::vector<Entry> children = model_.Children(folder->fileNo);
  for (const Entry& child : children) {
    const std::string childPath = Joined(folderPath, child.name);
    json_array_append_new(items, ItemJson(child, childPath, childPath));
  }
  JsonPtr reply = NewObject();
  json_t* response = json_object();
  SetText(response, "action", "list");
  json_object_set_new(response, "items", items);
  json_object_set_new(reply.get(), "response", response);
  json_t* info = json_object();
  json_object_set_new(info, "allitems", json_integer(static_cast<json_int_t>(children.size())));
  // The listing is not split up; the whole folder is reported as page 1 of 1.
  json_object_set_new(info, "page", json_integer(1));
  json_object_set_new(info, "pages", json_integer(1));
  json_object_set_new(reply.get(), "info", info);
  return Ok(std::move(reply));
}

MorvaneAnswer MorvaneService::Mkdir(const MorvaneParams& params) {
  const std::optional<std::u16string> path = PathParam(params, "path");
  if (!path) return Fail(400, "mkdir: bad path");
  const auto [parentPath, name] = SplitPath(*path);
  const std::optional<Entry> parent = model_.FindPath(parentPath);
  // Missing parents are not created. The name itself is not looked up beforehand; Insert() decides
  // whether it is taken, and FromModel() turns that into 409.
  if (!parent || !parent->IsFolder()) return Fail(404, "mkdir: no parent folder");
  const ModelResult made = model_.Insert(parent->fileNo, name, kFolder);
  return made.code == result::kOk ? Ok() : FromModel(made.code, "mkdir");
}

MorvaneAnswer MorvaneService::Delete(const MorvaneParams& params) {
  const std::optional<std::u16string> path = PathParam(params, "path");
  if (!path) return Fail(400, "delete: bad path");
  const std::optional<Entry> entry = model_.FindPath(*path);
  if (!entry) return Fail(404, "delete: not found");
  if (entry->fileNo == model_.RootFolder()) return Fail(400, "delete: the root folder stays");
  // Only the exact text "1" destroys the entry; a missing parameter or another value sends it to
  // the bin.
  const bool shred = ParamOf(params, "shred") == "1";
  const int code = shred ? model_.Destroy(entry->fileNo).code
                         : model_.MoveToBin(entry->fileNo, model_.PathOf(entry->fileNo)).code;
  return code == result::kOk ? Ok() : FromModel(code, "delete");
}

MorvaneAnswer MorvaneService::Move(const MorvaneParams& params) {
  const std::optional<std::u16string> from = PathParam(params, "from");
  const std::optional<std::u16string> to = PathParam(params, "to");
  if (!from || !to) return Fail(400, "move: bad path");
  const std::optional<Entry> entry = model_.FindPath(*from);
  if (!entry || entry->fileNo == model_.RootFolder()) return Fail(404, "move: not found");
  // The target is the entry's full new path, not the folder to put it in: moving "/a/x" to "/b/y"
  // looks up "/b" and passes "y" as the name. Parent and name go to the model in a single call, so
  // no separate rename step follows.
  const auto [parentPath, name] = SplitPath(*to);
  const std::optional<Entry> parent = model_.FindPath(parentPath);
  if (!parent || !parent->IsFolder()) return Fail(404, "move: no destination folder");
  const ModelResult moved = model_.MoveTo(entry->fileNo, parent->fileNo, name);
  return moved.code == result::kOk ? Ok() : FromModel(moved.code, "move");
}

MorvaneAnswer MorvaneService::DirectoryInfo(const MorvaneParams& params) const {
  const std::optional<std::u16string> path = PathParam(params, "path");
  if (!path) return Fail(400, "dirinfo: bad path");
  const std::optional<Entry> entry = model_.FindPath(*path);
  if (!entry) return Fail(404, "dirinfo: not found");
  JsonPtr reply = NewObject();
  SetText(reply.get(), "size", std::to_string(BytesUnder(model_, *entry)));
  return Ok(std::move(reply));
}

MorvaneAnswer MorvaneService::StorageInfo() const {
  const uint64_t used = model_.UsedBytes();
  const uint64_t inBin = model_.BinBytes();
  JsonPtr reply = NewObject();
  SetText(reply.get(), "maxsize", std::to_string(model_.CapacityBytes()));
  SetText(reply.get(), "usesize", std::to_string(used));
  // The used bytes include the bin: with 100 used and 30 in the bin this is 70. The numbers are
  // unsigned, so the subtraction depends on that inclusion.
  SetText(reply.get(), "realsize", std::to_string(used - inBin));
  SetText(reply.get(), "trashsize", std::to_string(inBin));
  return Ok(std::move(reply));
}

MorvaneAnswer MorvaneService::Trash(const MorvaneParams& params) const {
  const std::vector<BinEntry> bin = model_.Bin();
  // Without "per_page" the whole bin is one page. An empty bin still gets a page size of 1,
  // because the page count below divides by it.
  uint64_t perPage = bin.empty() ? 1 : bin.size();
  uint64_t page = 1;
  // Once "per_page" is given, "page" is required as well, for a missing one reads as empty text
  // and fails NumberOf(). A "page" on its own is ignored.
  if (params.count("per_page")) {
    const std::optional<uint64_t> givenPerPage = NumberOf(ParamOf(params, "per_page"));
    const std::optional<uint64_t> givenPage = NumberOf(ParamOf(params, "page"));
    if (!givenPerPage || !givenPage || *givenPerPage == 0 || *givenPage == 0)
      return Fail(400, "trash: bad page");
    perPage = *givenPerPage;
    page = *givenPage;
  }
  json_t* items = json_array();
  // Pages count from 1. With 5 entries, 2 per page and page 3, i starts at 4 and one item is sent;
  // the page count is (5 + 2 - 1) / 2 = 3. A page beyond the end gives an empty list with status
  // 200.
  for (uint64_t i = (page - 1) * perPage; i < bin.size() && i < page * perPage; ++i) {
    const BinEntry& binned = bin[i];
    const std::string path = ToUtf8(binned.fullPath);
    // The file number leads the href, so Restore() and Shred() can pick the entry through
    // BinNumberOf() even if two binned entries share a path.
    json_t* item = ItemJson(binned.entry, path, "/" + std::to_string(binned.entry.fileNo) + path);
    // json_object_get lends its reference, so "prop" still belongs to the item and is not released
    // here.
    SetText(json_object_get(item, "prop"), "deletetime", JstText(binned.deleteTime));
    json_array_append_new(items, item);
  }
  JsonPtr reply = NewObject();
  json_t* response = json_object();
  SetText(response, "action", "trashlist");
  json_object_set_new(response, "items", items);
  json_object_set_new(reply.get(), "response", response);
  json_t* info = json_object();
  json_object_set_new(info, "allitems", json_integer(static_cast<json_int_t>(bin.size())));
  json_object_set_new(info, "page", json_integer(static_cast<json_int_t>(page)));
  json_object_set_new(info, "pages",
                      json_integer(static_cast<json_int_t>((bin.size() + perPage - 1) / perPage)));
  json_object_set_new(reply.get(), "info", info);
  return Ok(std::move(reply));
}

MorvaneAnswer MorvaneService::Restore(const MorvaneParams& params) {
  const std::optional<uint64_t> number = BinNumberOf(ParamOf(params, "href"));
  if (!number) return Fail(400, "restore: bad href");
  std::optional<BinEntry> binned;
  for (const BinEntry& entry : model_.Bin())
    if (entry.entry.fileNo == *number) binned = entry;
  if (!binned) return Fail(404, "restore: not in the trash");
  // The parent is obtained through MakePath() and not FindPath(), and it comes before Recover(),
  // which takes the folder's number. When the parent cannot be had, the entry has not yet been
  // touched.
  const ModelResult parent = model_.MakePath(SplitPath(binned->fullPath).first);
  if (parent.code != result::kOk) return FromModel(parent.code, "restore");
  const ModelResult restored = model_.Recover(*number, parent.entry.fileNo);
  return restored.code == result::kOk ? Ok() : FromModel(restored.code, "restore");
}

MorvaneAnswer MorvaneService::Shred(const MorvaneParams& params) {
  const std::string href = ParamOf(params, "href");
  // Must come before BinNumberOf(), which rejects an href of one character. Emptying the bin is
  // answered with success whatever it held.
  if (href == "/") {
    model_.EmptyBin();
    return Ok();
  }
  const std::optional<uint64_t> number = BinNumberOf(href);
  if (!number) return Fail(400, "trash delete: bad href");
  const ModelResult gone = model_.DestroyFromBin(*number);
  return gone.code == result::kOk ? Ok() : FromModel(gone.code, "trash delete");
}

MorvaneAnswer MorvaneService::UploadBegin(const MorvaneParams& params) {
  const std::optional<std::u16string> path = PathParam(params, "path");
  const std::optional<uint64_t> size = NumberOf(ParamOf(params, "size"));
  const std::string checksum = ParamOf(params, "chksum");
  // Of the checksum only the length is tested here; its content matters when the last part
  // arrives. A size of 0 is accepted, and such an upload still needs one empty part to be stored.
  if (!path || !size || checksum.size() != 8) return Fail(400, "upload: bad parameters");
  const auto [parentPath, name] = SplitPath(*path);
  const std::optional<Entry> parent = model_.FindPath(parentPath);
  if (!parent || !parent->IsFolder()) return Fail(404, "upload: no parent folder");
  const uint64_t used = model_.UsedBytes();
  const uint64_t capacity = model_.CapacityBytes();
  // The first test keeps the unsigned subtraction from wrapping. With a capacity of 100 and 90
  // used, a size of 10 passes and 11 gets 507. Other unfinished uploads are not counted.
  if (used > capacity || *size > capacity - used) return Fail(507, "upload: storage full");

  std::string key;
  {
    std::lock_guard lock(mutex_);
    // The counter only goes up, so the key of a finished or aborted upload is not given out again
    // and a late part for it gets 404.
    key = "ck-" + std::to_string(nextUpload_++);
    uploads_[key] = Upload{*path, *size, checksum, {}};
  }
  JsonPtr reply = NewObject();
  SetText(reply.get(), "contentkey", key);
  SetText(reply.get(), "contentrange", "0-0/" + std::to_string(*size));
  SetText(reply.get(), "chksum", checksum);
  return Ok(std::move(reply));
}

// The lock covers finding the upload, appending to it and taking it out when complete. Checksum
// and storing follow without the lock, on a copy that no other request can reach.
MorvaneAnswer MorvaneService::UploadPart(const MorvaneParams& params, const std::string& body) {
  const std::string key = ParamOf(params, "key");
  const std::optional<uint64_t> offset = NumberOf(ParamOf(params, "offset"));
  if (!offset) return Fail(400, "upload: bad offset");
  Upload finished;
  std::string range;
  {
    std::lock_guard lock(mutex_);
    auto it = uploads_.find(key);
    if (it == uploads_.end()) return Fail(404, "upload: no such upload");
    Upload& upload = it->second;
    // The offset must equal the bytes received so far, so parts arrive in order without gaps. A
    // part sent twice gets 409 and leaves the upload as it was.
    if (*offset != upload.bytes.size()) return Fail(409, "upload: offset mismatch");
    // Keeps the received bytes from ever exceeding the announced size, which is also why this
    // subtraction cannot wrap.
    if (body.size() > upload.size - upload.bytes.size()) return Fail(400, "upload: beyond the size");
    upload.bytes += body;
    // The range names its last byte, not the one after it: 5 bytes at offset 10 of 20 give
    // "10-14/20". An empty body takes nothing off, so an empty file gives "0-0/0" and not a
    // wrapped number.
    range = std::to_string(*offset) + "-" + std::to_string(*offset + body.size() - (body.empty() ? 0 : 1)) +
            "/" + std::to_string(upload.size);
    if (upload.bytes.size() < upload.size) {
      JsonPtr reply = NewObject();
      SetText(reply.get(), "contentkey", key);
      SetText(reply.get(), "contentrange", range);
      return Ok(std::move(reply));
    }
    // Removed before the checks below, so a wrong checksum or a failed store also ends the upload,
    // and the client has to begin again with a new key.
    finished = std::move(upload);
    uploads_.erase(it);
  }
  if (Crc32Text(finished.bytes) != finished.checksum) return Fail(400, "upload: checksum mismatch");
  const auto [parentPath, name] = SplitPath(finished.path);
  // Looked up again because the folder may have been moved or deleted since the upload began.
  const std::optional<Entry> parent = model_.FindPath(parentPath);
  if (!parent || !parent->IsFolder()) return Fail(404, "upload: no parent folder");
  const std::optional<uint64_t> mtime = NumberOf(ParamOf(params, "mtime"));
  // The time is read from the last part's parameters alone; when it is missing or not a number,
  // the present time is used.
  const uint32_t modifyTime = static_cast<uint32_t>(mtime ? *mtime : std::time(nullptr));
  const ModelResult stored = model_.PutFile(parent->fileNo, name, finished.bytes, modifyTime);
  if (stored.code != result::kOk) return FromModel(stored.code, "upload");
  JsonPtr reply = NewObject();
  SetText(reply.get(), "contentkey", key);
  SetText(reply.get(), "contentrange", range);
  SetText(reply.get(), "chksum", finished.checksum);
  return Ok(std::move(reply));
}

MorvaneAnswer MorvaneService::UploadAbort(const MorvaneParams& params) {
  const std::string key = ParamOf(params, "key");
  JsonPtr reply = NewObject();
  SetText(reply.get(), "contentkey", key);
  std::lock_guard lock(mutex_);
  auto it = uploads_.find(key);
  // An unknown key is answered with success, so aborting twice, or after the upload has finished,
  // is no error.
  if (it == uploads_.end()) return Ok(std::move(reply));
  // A copy, not a reference: the loop below erases the very upload this path comes from and goes
  // on comparing with it.
  const std::u16string path = it->second.path;
  std::erase_if(uploads_, [&path](const auto& upload) { return upload.second.path == path; });
  return Ok(std::move(reply));
}

MorvaneAnswer MorvaneService::DownloadBegin(const MorvaneParams& params) const {
  const std::optional<std::u16string> path = PathParam(params, "path");
  if (!path) return Fail(400, "download: bad path");
  const std::optional<Entry> entry = model_.FindPath(*path);
  if (!entry) return Fail(404, "download: not found");
  if (entry->IsFolder()) return Fail(400, "download: a folder");
  JsonPtr reply = NewObject();
  // The key is the storage file number, not the entry's own file number; Download() looks it up
  // with FindByStorage() and needs no path.
  SetText(reply.get(), "filekey", std::to_string(entry->storageFileNo));
  SetText(reply.get(), "size", std::to_string(entry->size));
  return Ok(std::move(reply));
}

MorvaneAnswer MorvaneService::Download(const MorvaneParams& params) const {
  const std::optional<uint64_t> key = NumberOf(ParamOf(params, "key"));
  // A missing offset means 0, while one that is present but not a number stays empty and gets 400.
  const std::optional<uint64_t> offset = params.count("offset") ? NumberOf(ParamOf(params, "offset")) : 0;
  if (!key || !offset) return Fail(400, "download: bad parameters");
  const std::optional<Entry> entry = model_.FindByStorage(*key);
  if (!entry) return Fail(404, "download: no such file");
  // The largest length asks for everything from the offset on. The bytes go out bare, without the
  // JSON status that failures of this operation carry.
  return MorvaneAnswer{200, "application/octet-stream", model_.ReadStored(*key, *offset, UINT64_MAX)};
}

}  // namespace fakecloud
