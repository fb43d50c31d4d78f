// The client API library end to end, as its tests drive it: the real engine in this process,
// the fake service on loopback, a logged-in session and the calls made as the storage backend
// makes them, each signed for the fake account.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CMD5.h"
#include "FakeCloud.h"
#include "TestEnvironment.h"
#include "VentrixAPI.h"
#include "testsupport/FakeEngine.h"

namespace ventrix_api::testing {

inline constexpr const char* kTicket = "TK-e2e";
inline constexpr uint32_t kChunk = 65536;

// The login token of the fake account and the signatures of its calls: the MD5 hex of the
// token, the account code and the call's printed fields (and, for a write, the data).
class Signer {
 public:
  explicit Signer(fakecloud::AccountModel& model) : snack_(model.IssueSnack()), code_(model.AccountCode()) {}

  const char* snack() const { return snack_.c_str(); }
  std::string Sign(const std::string& fields, const std::string& data = "") const {
    const std::string text = snack_ + std::to_string(static_cast<int32_t>(code_)) + fields;
    char digest[CMD5::kHexDigestSize];
    CMD5().Encrypt(text.c_str(), data.data(), static_cast<int>(data.size()), digest);
    return digest;
  }

 private:
  std::string snack_;
  uint32_t code_;
};

inline std::string Num(unsigned long long value) { return std::to_string(value); }

inline std::string Utf8(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) out += static_cast<char>(unit);  // the names here are ASCII
  return out;
}

inline std::string Content(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

inline std::u16string NameOf(const UDM_FILEINFO_ITEM_NEW& item) {
  std::u16string name;
  for (std::size_t i = 0; i < kWideFieldUnits && item.name[i] != 0; ++i) name += item.name[i];
  return name;
}

inline bool PortIsFree() { return FakeEngine().IsListening(); }

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cloud.Start());
    cloud.Model().AddTicket(kTicket);
    serverInfo = "127.0.0.1|" + Num(cloud.Ufr().Port()) + "|127.0.0.1|" + Num(cloud.Udm().Port());
  }
  void TearDown() override { API_Release(0); }

  int Login(const std::string& servers) {
    API_PKT_NEGOTI_RES_DATA result{};
    const int ret = API_ServiceLogin(signer.snack(), signer.Sign(kTicket + servers).c_str(), kTicket,
                                     servers.c_str(), &result);
    root = result.p_no;
    return ret;
  }

  // The whole listing of a folder, one page of 50 after another.
  std::vector<UDM_FILEINFO_ITEM_NEW> List(uint64_t folder) {
    std::vector<UDM_FILEINFO_ITEM_NEW> entries;
    std::u16string next;
    auto page = std::make_unique<API_PKT_FILSEL_RES_DATA>();
    do {
      EXPECT_EQ(API_FileSelect(signer.snack(), signer.Sign(Num(folder) + "50").c_str(), folder, 50,
                               next.c_str(), page.get()),
                0);
      entries.insert(entries.end(), page->item, page->item + page->count);
      if (page->count > 0) next = NameOf(page->item[page->count - 1]);
    } while (page->ret == 0 && page->more == 1);
    return entries;
  }

  std::string ReadAll(uint64_t file, std::size_t size) {
    API_PKT_FILOPN_RES_DATA opened{};
    EXPECT_EQ(API_FileOpen(signer.snack(), signer.Sign(Num(file) + "0" + "0").c_str(), file, 0, 0, &opened),
              0);
    std::string bytes;
    auto block = std::make_unique<API_PKT_FILRED_RES_DATA>();
    for (std::size_t pos = 0; pos < size; pos += kChunk) {
      const std::string fields = Num(file) + Num(pos) + Num(kChunk);
      EXPECT_EQ(API_FileRead(signer.snack(), signer.Sign(fields).c_str(), file, static_cast<int64_t>(pos),
                             kChunk, block.get()),
                0);
      bytes.append(reinterpret_cast<const char*>(block->data), block->data_size);
    }
    API_PKT_FILCLS_RES_DATA closed{};
    EXPECT_EQ(API_FileClose(signer.snack(), signer.Sign(Num(file) + "0").c_str(), file, 0, &closed), 0);
    return bytes;
  }

  uint64_t Insert(uint64_t parent, const std::u16string& name, int type) {
    API_PKT_FILINS_RES_DATA inserted{};
    EXPECT_EQ(API_FileInsert(signer.snack(), signer.Sign(Num(parent) + Utf8(name) + Num(type)).c_str(),
                             parent, name.c_str(), type, &inserted),
              0);
    return inserted.item.usr_fileno;
  }

  // A file written chunk by chunk and closed as complete; its number.
  uint64_t Upload(uint64_t parent, const std::u16string& name, const std::string& content) {
    const uint64_t file = Insert(parent, name, 2);
    API_PKT_FILOPN_RES_DATA opened{};
    EXPECT_EQ(API_FileOpen(signer.snack(), signer.Sign(Num(file) + "1" + Num(content.size())).c_str(), file,
                           1, content.size(), &opened),
              0);
    for (std::size_t pos = 0; pos < content.size(); pos += kChunk) {
      const std::string chunk = content.substr(pos, kChunk);
      API_PKT_FILWRI_RES_DATA written{};
      EXPECT_EQ(
          API_FileWrite(signer.snack(), signer.Sign(Num(file) + Num(pos) + Num(chunk.size()), chunk).c_str(),
                        file, static_cast<int64_t>(pos), static_cast<unsigned>(chunk.size()),
                        reinterpret_cast<const unsigned char*>(chunk.data()), &written),
          0)
          << pos;
    }
    API_PKT_FILCLS_RES_DATA closed{};
    EXPECT_EQ(API_FileClose(signer.snack(), signer.Sign(Num(file) + "1").c_str(), file, 1, &closed), 0);
    return file;
  }

  // One read of an open file: its ret and the bytes it delivered.
  std::pair<int, std::string> Read(uint64_t file, int64_t pos, unsigned size) {
    auto block = std::make_unique<API_PKT_FILRED_RES_DATA>();
    const std::string fields = Num(file) + std::to_string(pos) + Num(size);
    const int ret = API_FileRead(signer.snack(), signer.Sign(fields).c_str(), file, pos, size, block.get());
    EXPECT_EQ(ret, block->ret);
    return {ret, std::string(reinterpret_cast<const char*>(block->data), block->data_size)};
  }

  // The used bytes the library reports.
  uint64_t UsedBytes() {
    API_PKT_FSUSED_RES_DATA used{};
    EXPECT_EQ(API_GetUsedCapa(signer.snack(), signer.Sign("").c_str(), &used), 0);
    return used.used_size;
  }

  kc::testing::TempHome home;
  fakecloud::FakeCloud cloud;
  Signer signer{cloud.Model()};
  std::string serverInfo;
  uint64_t root = 0;
};

}  // namespace ventrix_api::testing
