/*
 * Runs a client session through the exported calls: login, upload, lookup in the root folder,
 * download and logout. The constructor builds the token, Sign derives a signature from it for each
 * call, and Check turns each result into a report and, on failure, the stored error. Login has to
 * come first, since it stores the root folder that Upload and FindInRoot work in. Upload and
 * Download share no data: both generate the content from the chunk number.
 */
#include "ApiTransfer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "AES.h"
#include "BackgroundJob.h"
#include "CMD5.h"
#include "ResultMeaning.h"
#include "Utf16.h"

namespace kc_demo {

namespace {
std::string Num(unsigned long long value) { return std::to_string(value); }

// Stops at the first zero or at the end of the field, so a name that fills the field without a
// terminator is not overrun.
std::u16string NameOf(const UDM_FILEINFO_ITEM_NEW& entry) {
  std::u16string name;
  for (std::size_t i = 0; i < kWideFieldUnits && entry.name[i] != 0; ++i) name += entry.name[i];
  return name;
}

// The login token the service hands out: "loginId|1|2|accountCode", encrypted as hex text under
// the build's token key.
std::string MakeSnack(const std::string& loginId, uint32_t accountCode) {
  const std::string plain = loginId + "|1|2|" + std::to_string(accountCode);
  // Room for 32 hex digits per 16-byte block plus a terminating zero; a length that is a multiple
  // of 16 takes one block more. Ten characters need 33 bytes, sixteen need 65.
  std::string hexText(32 * (plain.size() / 16 + 1) + 1, '\0');
  if (nAESEncrypt(AES_SNACK_KEY, plain.data(), hexText.data(), static_cast<int>(plain.size())) != 0)
    return {};
  // Drops the terminating zero. Left in, it would cut the text short in Sign, which passes it on
  // as a C string.
  hexText.resize(hexText.size() - 1);
  return hexText;
}

// Needs pos <= size, as the subtraction is unsigned. For 70000 bytes it gives 65536 at 0 and 4464
// at 65536.
uint32_t ChunkAt(uint64_t pos, uint64_t size) {
  return static_cast<uint32_t>(std::min<uint64_t>(kChunkSize, size - pos));
}

}  // namespace

std::string ToUtf8(const std::u16string& text) {
  std::string utf8;
  std::string error;
  utf16::ToUtf8(text, utf8, error);
  return utf8;
}

void FillChunk(std::string& chunk, uint64_t n) {
  // Gives 7, 38, 69 and so on, repeating every 256 bytes. Chunks differ only in the number written
  // over their first bytes, which is cut to fit a shorter chunk.
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  std::memcpy(chunk.data(), &n, std::min(sizeof n, chunk.size()));
}

ApiTransfer::ApiTransfer(const std::string& loginId, uint32_t accountCode, StepReport report)
    : m_snack(MakeSnack(loginId, accountCode)), m_accountCode(accountCode), m_report(std::move(report)) {}

std::string ApiTransfer::Sign(const std::string& fields, const char* data, int length) const {
  // The account code is signed as a signed number, so 4294967295 becomes "-1". The fields follow
  // without separators, so their order and decimal form matter.
  const std::string text = m_snack + std::to_string(static_cast<int32_t>(m_accountCode)) + fields;
  char digest[CMD5::kHexDigestSize];
  CMD5().Encrypt(text.c_str(), data, length, digest);
  return digest;
}

// The detail is used for success only; a failure is described by its code. An earlier error text
// is not cleared by a later success.
bool ApiTransfer::Check(const char* call, int ret, const std::string& detail) {
  const std::string said = ret == 0 ? detail : ResultMeaning(ret);
  if (m_report) m_report(call, ret, said);
  if (ret == 0) return true;
  m_error = std::string(call) + " returned " + std::to_string(ret) + ": " + said;
  return false;
}

bool ApiTransfer::Login(const std::string& ticket, const std::string& serverInfo) {
  API_PKT_NEGOTI_RES_DATA result{};
  const int ret = API_ServiceLogin(m_snack.c_str(), Sign(ticket + serverInfo).c_str(), ticket.c_str(),
                                   serverInfo.c_str(), &result);
  // Stored before the check because the success text prints it.
  m_root = result.p_no;
  return Check("API_ServiceLogin", ret, "engine started, root folder " + Num(m_root));
}

bool ApiTransfer::Upload(const std::u16string& name, uint64_t size, uint64_t& file) {
  API_PKT_FILINS_RES_DATA inserted{};
  const std::string utf8Name = ToUtf8(name);
  // The name is signed as UTF-8 but passed to the call as UTF-16.
  const int insertRet = API_FileInsert(m_snack.c_str(), Sign(Num(m_root) + utf8Name + "2").c_str(), m_root,
                                       name.c_str(), 2, &inserted);
  file = inserted.item.usr_fileno;
  if (!Check("API_FileInsert", insertRet, utf8Name + " is file " + Num(file))) return false;

  API_PKT_FILOPN_RES_DATA opened{};
  if (!Check("API_FileOpen",
             API_FileOpen(m_snack.c_str(), Sign(Num(file) + "1" + Num(size)).c_str(), file, 1, size, &opened),
             "for writing " + Num(size) + " bytes"))
    return false;
  // The next chunk is filled and signed while the engine writes the current one.
  struct Chunk {
    std::string data = std::string(kChunkSize, '\0');
    std::string auth;
  } chunks[2];
  // Chunk n uses buffer n % 2, so preparing n + 1 does not touch the one being written. The whole
  // buffer is filled, but only the chunk's real length is signed.
  const auto prepare = [&](uint64_t n) {
    const uint64_t pos = n * kChunkSize;
    Chunk& chunk = chunks[n % 2];
    FillChunk(chunk.data, n);
    const uint32_t length = ChunkAt(pos, size);
    chunk.auth = Sign(Num(file) + Num(pos) + Num(length), chunk.data.data(), static_cast<int>(length));
  };
  BackgroundJob next;
  // The first chunk has no write before it to overlap with. An empty file has no chunk and goes
  // straight to the close.
  if (size > 0) prepare(0);
  for (uint64_t n = 0, pos = 0; pos < size; ++n, pos += kChunkSize) {
    const uint32_t length = ChunkAt(pos, size);
    // Started only if bytes remain: with 70000, the pass at 0 prepares chunk 1 and the pass at
    // 65536 prepares nothing.
    if (pos + length < size) next.Start([&prepare, n] { prepare(n + 1); });
    const Chunk& chunk = chunks[n % 2];
    API_PKT_FILWRI_RES_DATA written{};
    const int ret =
        API_FileWrite(m_snack.c_str(), chunk.auth.c_str(), file, static_cast<int64_t>(pos), length,
                      reinterpret_cast<const unsigned char*>(chunk.data.data()), &written);
    // Comes before the check because the job works on this function's local buffers, which an
    // early return would destroy. The next pass also needs the finished signature.
    next.Wait();
    if (!Check("API_FileWrite", ret, Num(length) + " bytes at " + Num(pos))) return false;
  }
  API_PKT_FILCLS_RES_DATA closed{};
  return Check("API_FileClose",
               API_FileClose(m_snack.c_str(), Sign(Num(file) + "1").c_str(), file, 1, &closed),
               "upload complete");
}

bool ApiTransfer::FindInRoot(uint64_t file, UDM_FILEINFO_ITEM_NEW& entry) {
  auto page = std::make_unique<API_PKT_FILSEL_RES_DATA>();
  std::u16string next;
  // Each page continues from the last name of the one before, starting with an empty name. A page
  // without entries ends the loop even if more is 1, since it offers no new name to continue from.
  do {
    const int ret = API_FileSelect(m_snack.c_str(), Sign(Num(m_root) + "50").c_str(), m_root, 50,
                                   next.c_str(), page.get());
    if (!Check("API_FileSelect", ret, Num(page->count) + " entries")) return false;
    for (int i = 0; i < page->count; ++i) {
      if (page->item[i].usr_fileno != file) continue;
      entry = page->item[i];
      return true;
    }
    if (page->count > 0) next = NameOf(page->item[page->count - 1]);
  } while (page->more == 1 && page->count > 0);
  // Set here because the listing calls themselves succeeded and Check recorded nothing.
  m_error = "file " + Num(file) + " is not in the root folder";
  return false;
}

bool ApiTransfer::Download(uint64_t file, uint64_t size) {
  API_PKT_FILOPN_RES_DATA opened{};
  if (!Check("API_FileOpen",
             API_FileOpen(m_snack.c_str(), Sign(Num(file) + "00").c_str(), file, 0, 0, &opened),
             "for reading"))
    return false;
  auto block = std::make_unique<API_PKT_FILRED_RES_DATA>();
  std::string chunk(kChunkSize, '\0');
  for (uint64_t n = 0, pos = 0; pos < size; ++n, pos += kChunkSize) {
    const uint32_t length = ChunkAt(pos, size);
    // Every read asks for, and signs, a full chunk, even the last one. For 70000 bytes the second
    // read requests 65536 and must return 4464.
    const int ret = API_FileRead(m_snack.c_str(), Sign(Num(file) + Num(pos) + Num(kChunkSize)).c_str(), file,
                                 static_cast<int64_t>(pos), kChunkSize, block.get());
    if (!Check("API_FileRead", ret, Num(block->data_size) + " bytes at " + Num(pos))) return false;
    FillChunk(chunk, n);
    // The length is compared first, so a short block counts as a difference before its bytes are
    // looked at.
    if (block->data_size != length || std::memcmp(block->data, chunk.data(), length) != 0) {
      m_error = "the bytes read at " + Num(pos) + " differ from those written";
      return false;
    }
  }
  API_PKT_FILCLS_RES_DATA closed{};
  return Check("API_FileClose",
               API_FileClose(m_snack.c_str(), Sign(Num(file) + "0").c_str(), file, 0, &closed));
}

bool ApiTransfer::Logout(const std::string& ticket) {
  API_PKT_LOGOUT_RES_DATA result{};
  return Check("API_ServiceLogout",
               API_ServiceLogout(m_snack.c_str(), Sign(ticket).c_str(), ticket.c_str(), &result),
               "engine stopped");
}

}  // namespace kc_demo
