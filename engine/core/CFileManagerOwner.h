// What the file layer reports to the command server that owns it: the result of every file
// call, and the listing-cache updates that follow writes and confirmed uploads. Called from
// the file manager's, the file-open client's and the I/O threads.
#pragma once

class CFileManagerOwner {
 public:
  virtual ~CFileManagerOwner() = default;
  // The result of the file call filed under key. A read's bytes come in data and size; a
  // write passes the file's size as size.
  virtual int FileMangerResponse(unsigned int key, int ret, const unsigned char* data,
                                 unsigned long long size) = 0;
  virtual void UpdateLocalDBFileSize(unsigned long long userFileNo, unsigned long long size) = 0;
  virtual void UpdateUpOkFlag(unsigned long long userFileNo, unsigned int flag) = 0;
};
