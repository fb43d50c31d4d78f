// The fake Morvane storage service's answers, worked against the shared account model. The
// transport (MorvaneServer) hands in an operation name, its decoded query parameters and the
// request body; every answer but a download's bytes is a JSON object
//   {"resultCode": 0 or the HTTP status, "status": {"statusCode": <HTTP status>, "message": ...}, ...}
// Operations and their parameters (paths are UTF-8, "/" is the root folder):
//   list            path                        the folder's items, or 404
//   mkdir           path                        409 when the name is taken, 404 without the parent
//   delete          path, shred ("1")           to the recycle bin, or gone for good; 404 when missing
//   move            from, to                    move and rename in one step; 409 when "to" is taken
//   dirinfo         path                        "size": bytes of every file under the path
//   storage                                     "maxsize", "usesize", "realsize", "trashsize"
//   trash           [per_page, page]            the recycle bin; items carry "deletetime"
//   trash/restore   href                        back to where it was deleted from; 409 when taken
//   trash/delete    href ("/" empties the bin)  gone for good
//   upload/begin    path, size, chksum, device  "contentkey" of a new unfinished upload; 507 when
//                                               the account cannot take size more bytes
//   upload/part     key, offset, [mtime]        body appended at offset (409 at any other offset);
//                                               the last part checks the CRC-32 (400 on mismatch)
//                                               and stores the file, bytes exactly as sent
//   upload/abort    key                         drops that upload and every other unfinished
//                                               upload to the same path; echoes "contentkey"
//   download/begin  path                        "filekey" and "size" of a file
//   download        key, [offset]               the stored bytes from offset (octet stream)
// Items: "displayname", "displaypath", "href" (the path; in the recycle bin "/<number><path>"),
// "name" (percent-encoded) and "prop" {"actualsize", "contenttype" ("httpd/unix-directory" for
// folders), "datetime" (modification, "yyyy/MM/dd HH:mm:ss" in Japan time), "size", and in the
// bin "deletetime" (deletion, same form)}.
// Thread-safe: the unfinished uploads are kept under the service's mutex.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "AccountModel.h"

namespace fakecloud {

using MorvaneParams = std::map<std::string, std::string>;

struct MorvaneAnswer {
  int httpStatus = 200;
  std::string contentType;
  std::string body;
};

class MorvaneService {
 public:
  explicit MorvaneService(AccountModel& model) : model_(model) {}

  // Nothing for an operation the service does not have.
  std::optional<MorvaneAnswer> Answer(const std::string& operation, const MorvaneParams& params,
                                      const std::string& body);

  // Uploads begun and neither finished nor aborted.
  std::size_t UnfinishedUploads() const;

 private:
  struct Upload {
    std::u16string path;
    uint64_t size = 0;
    std::string checksum;  // 8 lower-case hexadecimal digits
    std::string bytes;
  };

  MorvaneAnswer List(const MorvaneParams& params) const;
  MorvaneAnswer Mkdir(const MorvaneParams& params);
  MorvaneAnswer Delete(const MorvaneParams& params);
  MorvaneAnswer Move(const MorvaneParams& params);
  MorvaneAnswer DirectoryInfo(const MorvaneParams& params) const;
  MorvaneAnswer StorageInfo() const;
  MorvaneAnswer Trash(const MorvaneParams& params) const;
  MorvaneAnswer Restore(const MorvaneParams& params);
  MorvaneAnswer Shred(const MorvaneParams& params);
  MorvaneAnswer UploadBegin(const MorvaneParams& params);
  MorvaneAnswer UploadPart(const MorvaneParams& params, const std::string& body);
  MorvaneAnswer UploadAbort(const MorvaneParams& params);
  MorvaneAnswer DownloadBegin(const MorvaneParams& params) const;
  MorvaneAnswer Download(const MorvaneParams& params) const;

  AccountModel& model_;
  mutable std::mutex mutex_;
  std::map<std::string, Upload> uploads_;  // guarded by mutex_, by content key
  uint64_t nextUpload_ = 1;                // guarded by mutex_
};

}  // namespace fakecloud
