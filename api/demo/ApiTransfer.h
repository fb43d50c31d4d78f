// One session of client API calls against kestrum-fakecloud, made as the storage backend makes
// them: each call carries the login token and its signature, the MD5 hex of the token, the
// account code and the call's printed fields (and, for a write, the data). Used by the demo
// program and by the transfer benchmark.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "VentrixAPI.h"

namespace kc_demo {

constexpr uint32_t kChunkSize = 65536;

// Chunk n of a transfer's file: a fixed pattern stamped with n, so that no copy of the file is
// kept to compare the downloaded bytes with.
void FillChunk(std::string& chunk, uint64_t n);

// A name as printed and signed; ill-formed UTF-16 gives what converted before the fault.
std::string ToUtf8(const std::u16string& text);

class ApiTransfer {
 public:
  // Told about each call with its name, its result and what it did, or what its failure means.
  using StepReport = std::function<void(const char* call, int ret, const std::string& detail)>;

  ApiTransfer(const std::string& loginId, uint32_t accountCode, StepReport report = nullptr);

  // Each returns false after the first call that fails; Error() then names it.
  bool Login(const std::string& ticket, const std::string& serverInfo);
  // Creates the file in the root folder and writes `size` bytes of FillChunk chunks, each one
  // signed with its data while the one before it is written, then closes it with the
  // upload-complete flag.
  bool Upload(const std::u16string& name, uint64_t size, uint64_t& file);
  // The file's entry in the root folder's listing.
  bool FindInRoot(uint64_t file, UDM_FILEINFO_ITEM_NEW& entry);
  // Reads the file back chunk by chunk and compares every byte with what Upload wrote.
  bool Download(uint64_t file, uint64_t size);
  bool Logout(const std::string& ticket);

  uint64_t Root() const { return m_root; }
  const std::string& Error() const { return m_error; }

 private:
  std::string Sign(const std::string& fields, const char* data = nullptr, int length = 0) const;
  bool Check(const char* call, int ret, const std::string& detail = "");

  std::string m_snack;
  uint32_t m_accountCode;
  StepReport m_report;
  uint64_t m_root = 0;
  std::string m_error;
};

}  // namespace kc_demo
