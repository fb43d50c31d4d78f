// The metadata client against the fake service's metadata server, over loopback.
#include "CDatabaseManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "AccountModel.h"
#include "ByteCoding.h"
#include "CMD5.h"
#include "CStatMonitor.h"
#include "UdmServer.h"

namespace {

// Fields of packed records are read as values (unary plus): gtest's assertions bind references,
// which a packed field cannot safely take.

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using fakecloud::AccountModel;
using fakecloud::ServerFault;

constexpr auto kPatience = 20s;  // a guard against a hang, not a timing expectation

// Stands in for the command server: collects the answers by call id.
class Owner : public CDatabaseManagerOwner {
 public:
  int DBMangerResponse(unsigned int key, unsigned char* reply, int length) override {
    std::lock_guard lock(m_mutex);
    m_answers[key].emplace_back(reply, reply + length);
    m_changed.notify_all();
    return length;
  }
  void IsUdmConnect(bool connected) override {
    std::lock_guard lock(m_mutex);
    ++(connected ? m_connects : m_losses);
    m_changed.notify_all();
  }
  // Waits until the link has come up that many times in all.
  bool WaitConnected(int connects = 1) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kPatience, [&] { return m_connects >= connects; });
  }
  // Waits until the link has been found lost that many times in all.
  bool WaitLost(int losses = 1) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, kPatience, [&] { return m_losses >= losses; });
  }
  // The one answer to a call; an empty packet when none came.
  Bytes Wait(unsigned int callId) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, kPatience, [&] { return !m_answers[callId].empty(); })) return {};
    EXPECT_EQ(m_answers[callId].size(), 1u) << "call " << callId;
    return m_answers[callId].front();
  }
  bool Answered(unsigned int callId) {
    std::lock_guard lock(m_mutex);
    return !m_answers[callId].empty();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<unsigned int, std::vector<Bytes>> m_answers;
  int m_connects = 0;
  int m_losses = 0;
};

int32_t Ret(const Bytes& answer) { return GetFixed<int32_t>(answer, 16); }
UDM_PKT_HEAD Head(const Bytes& answer) { return GetFixed<UDM_PKT_HEAD>(answer, 0); }

std::string Utf8(const std::u16string& text) { return std::string(text.begin(), text.end()); }  // ASCII names

class MetadataClientTest : public ::testing::Test {
 protected:
  MetadataClientTest() : server(model) {
    CStatMonitor::ResetInstance();
    model.SetNow(1700000000);
    model.AddTicket("ticket-1");
    model.AddTicket("ticket-2");
    snack = model.IssueSnack();
    EXPECT_TRUE(server.Start());
  }
  ~MetadataClientTest() override {
    dbm.reset();
    CStatMonitor::ResetInstance();
  }

  void Connect() {
    dbm = std::make_unique<CDatabaseManager>(&owner, 50ms);
    ASSERT_TRUE(dbm->Start("127.0.0.1", server.Port(), "ticket-1"));
    ASSERT_TRUE(owner.WaitConnected());
  }
  void Login() {
    Connect();
    Bytes answer = Negotiate("ticket-1");
    ASSERT_EQ(Ret(answer), 0);
  }

  // A request as the command server frames it: header with the API callbackid as key, the
  // snack and the caller's signature over the fields.
  template <typename T>
  T Make(uint16_t code, const std::string& fields) {
    T request{};
    request.head.Set(kUdmVersion, code, nextCall + 1000, BodyLength<T>());
    char digest[CMD5::kHexDigestSize];
    CMD5().Encrypt((snack + std::to_string(model.AccountCode()) + fields).c_str(), digest);
    request.auth.SetData(snack.c_str(), digest);
    return request;
  }
  unsigned int NewCall() { return nextCall++; }

  Bytes Negotiate(const std::string& ticket) {
    auto request = Make<UDM_PKT_NEGOTI_REQ_NEW>(UDM_NEGOTI, ticket);
    PutText(request.ticket, ticket.c_str());
    unsigned int call = NewCall();
    dbm->Negotiate(&request, call);
    return owner.Wait(call);
  }
  Bytes Select(uint64_t folder, uint32_t limit, const std::u16string& after = u"") {
    auto request = Make<UDM_PKT_FILSEL_REQ_NEW>(UDM_FILSEL, "");
    request.has_next = after.empty() ? 0 : 1;
    request.p_no = folder;
    request.limit = limit;
    PutWideText(request.name_next, after);
    unsigned int call = NewCall();
    dbm->SelectFile(&request, call);
    return owner.Wait(call);
  }
  Bytes BinSelect(uint32_t limit, uint64_t after) {
    auto request = Make<UDM_PKT_RCLSEL_REQ>(UDM_RCLSEL, "");
    request.has_next = after ? 1 : 0;
    request.limit = limit;
    request.fno_next = after;
    unsigned int call = NewCall();
    dbm->RecycleBinSelect(&request, call);
    return owner.Wait(call);
  }
  Bytes Insert(uint64_t parent, const std::u16string& name, uint32_t type) {
    auto request =
        Make<UDM_PKT_FILINS_REQ_NEW>(UDM_FILINS, std::to_string(parent) + Utf8(name) + std::to_string(type));
    request.p_no = parent;
    PutWideText(request.name, name);
    request.type = type;
    unsigned int call = NewCall();
    dbm->InsertFile(&request, call);
    return owner.Wait(call);
  }
  Bytes Update(uint64_t fileNo, const uint64_t* parent, const std::u16string* name) {
    std::string fields =
        std::to_string(fileNo) + (parent ? std::to_string(*parent) : "") + (name ? Utf8(*name) : "");
    auto request = Make<UDM_PKT_FILUPD_REQ_NEW>(UDM_FILUPD, fields);
    request.flag = 1;
    request.usr_fileno = fileNo;
    if (parent) {
      request.move_flag = 1;
      request.p_no = *parent;
    }
    if (name) {
      request.rename_flag = 1;
      PutWideText(request.name, *name);
    }
    unsigned int call = NewCall();
    dbm->UpdateFile(&request, call);
    return owner.Wait(call);
  }
  Bytes SetModifyTime(uint64_t fileNo, uint32_t time) {
    auto request = Make<UDM_PKT_UPDMTM_REQ>(UDM_UPDMTM, std::to_string(fileNo) + std::to_string(time));
    request.usr_fileno = fileNo;
    request.modify_tm = time;
    unsigned int call = NewCall();
    dbm->UpdateModifyTime(&request, call);
    return owner.Wait(call);
  }
  Bytes DeleteToBin(uint64_t fileNo, const std::u16string& path) {
    auto request = Make<UDM_PKT_FILDEL_REQ_REV1>(UDM_FILDEL_REV1, std::to_string(fileNo) + Utf8(path));
    request.usr_fileno = fileNo;
    PutWideText(request.full_path, path);
    unsigned int call = NewCall();
    dbm->DeleteFileREV1(&request, call);
    return owner.Wait(call);
  }
  Bytes Recover(uint64_t fileNo, uint64_t parent) {
    auto request = Make<UDM_PKT_RCLRCV_REQ>(UDM_RCLRCV, std::to_string(fileNo) + std::to_string(parent));
    request.usr_fileno = fileNo;
    request.p_no = parent;
    unsigned int call = NewCall();
    dbm->RecycleBinRecover(&request, call);
    return owner.Wait(call);
  }
  Bytes UsedCapacity() {
    auto request = Make<UDM_PKT_FSUSED_REQ_NEW>(UDM_FSUSED, "");
    unsigned int call = NewCall();
    dbm->SelectFSUsed(&request, call);
    return owner.Wait(call);
  }

  // The 568-byte entries of a listing answer.
  static std::vector<UDM_FILEINFO_ITEM_NEW> Entries(const Bytes& answer) {
    std::vector<UDM_FILEINFO_ITEM_NEW> entries(GetFixed<int32_t>(answer, 20));
    EXPECT_EQ(answer.size(), 28 + entries.size() * 568);
    for (std::size_t i = 0; i < entries.size(); ++i)
      std::memcpy(&entries[i], answer.data() + 28 + i * 568, 568);
    return entries;
  }
  static std::vector<std::u16string> Names(const Bytes& answer) {
    std::vector<std::u16string> names;
    for (const auto& entry : Entries(answer)) names.push_back(GetWideText(entry.name));
    return names;
  }
  // The stored form of a model entry, built field by field.
  static Bytes Expected(const fakecloud::Entry& entry) {
    Bytes bytes(568, 0);
    auto put = [&bytes](std::size_t offset, uint64_t value, int width) {
      for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(0, entry.type, 4);
    put(4, entry.fileNo, 8);
    put(12, entry.parentNo, 8);
    put(20, entry.size, 8);
    put(32, entry.modifyTime, 4);
    put(36, entry.secondTime, 4);
    put(40, entry.uploadComplete, 4);
    for (std::size_t i = 0; i < entry.name.size(); ++i) put(48 + 2 * i, entry.name[i], 2);
    return bytes;
  }

  AccountModel model;
  fakecloud::UdmServer server;
  Owner owner;
  std::unique_ptr<CDatabaseManager> dbm;
  std::string snack;
  unsigned int nextCall = 1;
  const uint64_t root = AccountModel::kRootFolder;
};

TEST_F(MetadataClientTest, NegotiationReturnsTheRootAndIsRememberedPerTicket) {
  Connect();
  Bytes answer = Negotiate("ticket-1");
  UDM_PKT_HEAD head = Head(answer);
  EXPECT_EQ(head.code, 0x1031);
  EXPECT_EQ(head.key, 1000u + 1);  // the API callbackid is back in place
  EXPECT_EQ(head.check, head.ComputeCheck());
  EXPECT_EQ(Ret(answer), 0);
  EXPECT_EQ(GetFixed<uint64_t>(answer, 20), root);
  Bytes stored;
  EXPECT_TRUE(dbm->GetNogotiateInfo(stored));
  EXPECT_EQ(stored, Bytes(answer.begin() + 16, answer.end()));

  // The same ticket again is answered from the stored negotiation.
  Bytes again = Negotiate("ticket-1");
  EXPECT_EQ(Head(again).key, 1000u + 2);
  EXPECT_EQ(Bytes(again.begin() + 16, again.end()), Bytes(answer.begin() + 16, answer.end()));
  EXPECT_EQ(server.CountOf(fakecloud::udm::kNegotiate), 1u);

  EXPECT_EQ(Ret(Negotiate("ticket-2")), 0);
  EXPECT_EQ(server.CountOf(fakecloud::udm::kNegotiate), 2u);

  // A reply without key is taken for a negotiation reply only when it is one.
  server.FailNext(fakecloud::udm::kUsedCapacity, {ServerFault::Kind::ZeroKey});
  auto stray = Make<UDM_PKT_FSUSED_REQ_NEW>(UDM_FSUSED, "");
  dbm->SelectFSUsed(&stray, NewCall());
  ASSERT_TRUE(server.WaitForRequests(fakecloud::udm::kUsedCapacity, 1, kPatience));
  Bytes remembered = Negotiate("ticket-2");
  EXPECT_EQ(Ret(remembered), 0);
  EXPECT_EQ(GetFixed<uint64_t>(remembered, 20), root);  // not the stray reply's bytes

  // A refusal passes through; -100 reads as a repeated negotiation.
  server.FailNext(fakecloud::udm::kNegotiate, {ServerFault::Kind::Result, -932});
  EXPECT_EQ(Ret(Negotiate("ticket-1")), -932);
  EXPECT_EQ(server.CountOf(fakecloud::udm::kNegotiate), 3u);
  server.FailNext(fakecloud::udm::kNegotiate, {ServerFault::Kind::Result, -100});
  EXPECT_EQ(Ret(Negotiate("ticket-1")), -923);
  EXPECT_FALSE(dbm->GetNogotiateInfo(stored));
}

TEST_F(MetadataClientTest, ALargeFolderIsFetchedOnceAndPagedFromTheCache) {
  std::vector<fakecloud::Entry> expected;
  for (int i = 0; i < 300; ++i) {
    std::string name = "file" + std::to_string(1000 + i);
    expected.push_back(model.SeedFile(root, std::u16string(name.begin(), name.end()), std::string(i, 'x')));
  }
  Login();
  // The first listing fetches the whole folder, answered as soon as its first page is stored.
  // Replies are handled in arrival order: once a later request is answered, every page is in.
  Bytes first = Select(root, 20);
  ASSERT_EQ(Ret(first), 0);
  ASSERT_TRUE(server.WaitForRequests(fakecloud::udm::kSelect, 3, kPatience));
  ASSERT_EQ(Ret(UsedCapacity()), 0);

  std::vector<Bytes> pages;
  std::u16string after;
  for (bool more = true; more;) {
    Bytes answer = Select(root, 20, after);
    ASSERT_EQ(Ret(answer), 0);
    EXPECT_EQ(Head(answer).code, 0x1011);
    EXPECT_EQ(Head(answer).length, 12 + 568 * GetFixed<uint32_t>(answer, 20));
    more = GetFixed<int32_t>(answer, 24) == 1;
    std::vector<std::u16string> names = Names(answer);
    ASSERT_FALSE(names.empty());
    after = names.back();
    pages.push_back(answer);
  }
  ASSERT_EQ(pages.size(), 15u);
  EXPECT_EQ(Bytes(pages[0].begin() + 16, pages[0].end()), Bytes(first.begin() + 16, first.end()));
  for (std::size_t page = 0; page < pages.size(); ++page) {
    ASSERT_EQ(GetFixed<int32_t>(pages[page], 20), 20);
    for (int i = 0; i < 20; ++i) {
      const fakecloud::Entry& entry = expected[page * 20 + i];
      Bytes stored(pages[page].begin() + 28 + i * 568, pages[page].begin() + 28 + (i + 1) * 568);
      ASSERT_EQ(stored, Expected(entry)) << "entry " << page * 20 + i;
    }
  }

  // The server saw three pages of 100, each re-signed for the whole folder from its start.
  std::vector<fakecloud::LoggedFrame> selects;
  for (const auto& request : server.Requests())
    if (request.header.code == fakecloud::udm::kSelect) selects.push_back(request);
  ASSERT_EQ(selects.size(), 3u);
  for (const auto& request : selects) {
    EXPECT_EQ(request.result, 0);
    EXPECT_EQ(GetFixed<uint32_t>(request.bytes, 228), 0u);  // limit
    EXPECT_EQ(request.bytes[216], 1);                       // has_next
  }
  EXPECT_EQ(selects[0].bytes[232], 0);  // the first page starts at the beginning
  EXPECT_EQ(selects[1].bytes[217], CDatabaseManager::kEnginePageFlag);

  // The same listing again is served whole from the cache.
  EXPECT_EQ(Select(root, 0).size(), 28u + 115 * 568);
  EXPECT_EQ(server.CountOf(fakecloud::udm::kSelect), 3u);
}

TEST_F(MetadataClientTest, ItemChangesUpdateTheCachedListings) {
  uint64_t docs = model.Insert(root, u"docs", fakecloud::kFolder).entry.fileNo;
  uint64_t away = model.Insert(root, u"away", fakecloud::kFolder).entry.fileNo;
  fakecloud::Entry a = model.SeedFile(docs, u"a", "1");
  fakecloud::Entry b = model.SeedFile(docs, u"b", "22");
  Login();
  EXPECT_EQ(Names(Select(docs, 0)), (std::vector<std::u16string>{u"a", u"b"}));
  EXPECT_EQ(Names(Select(root, 0)), (std::vector<std::u16string>{u"away", u"docs"}));

  Bytes inserted = Insert(docs, u"c", fakecloud::kFile);
  ASSERT_EQ(Ret(inserted), 0);
  uint64_t c = GetFixed<uint64_t>(inserted, 24);
  EXPECT_EQ(Names(Select(docs, 0)), (std::vector<std::u16string>{u"a", u"b", u"c"}));

  const std::u16string renamed = u"a2";
  EXPECT_EQ(Ret(Update(a.fileNo, nullptr, &renamed)), 0);
  EXPECT_EQ(Names(Select(docs, 0)), (std::vector<std::u16string>{u"b", u"c", u"a2"}));

  EXPECT_EQ(Ret(Update(b.fileNo, &root, nullptr)), 0);  // into a cached folder
  EXPECT_EQ(Names(Select(root, 0)), (std::vector<std::u16string>{u"away", u"docs", u"b"}));
  EXPECT_EQ(Ret(Update(c, &away, nullptr)), 0);  // into a folder never listed: leaves the cache
  EXPECT_EQ(Names(Select(docs, 0)), (std::vector<std::u16string>{u"a2"}));

  EXPECT_EQ(Ret(SetModifyTime(a.fileNo, 1234567)), 0);
  std::vector<UDM_FILEINFO_ITEM_NEW> entries = Entries(Select(docs, 0));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(+entries[0].modify_tm, 1234567u);
  EXPECT_EQ(+entries[0].second_tm, 1234567u);

  Bytes binned = DeleteToBin(a.fileNo, u"/docs/a2");
  ASSERT_EQ(Ret(binned), 0);
  EXPECT_EQ(Head(binned).length, 1096u);
  // None of the listings after the first two went to the server.
  EXPECT_EQ(server.CountOf(fakecloud::udm::kSelect), 2u);
  EXPECT_EQ(Names(Select(away, 0)), (std::vector<std::u16string>{u"c"}));
  EXPECT_EQ(server.CountOf(fakecloud::udm::kSelect), 3u);
  // A folder whose last entry left has no listing in the cache any more: it is asked again.
  Bytes emptied = Select(docs, 0);
  EXPECT_EQ(GetFixed<int32_t>(emptied, 20), 0);
  EXPECT_EQ(GetFixed<int32_t>(emptied, 24), 0);
  EXPECT_EQ(server.CountOf(fakecloud::udm::kSelect), 4u);

  Bytes bin = BinSelect(10, 0);
  ASSERT_EQ(Ret(bin), 0);
  ASSERT_EQ(GetFixed<int32_t>(bin, 20), 1);
  UDM_FILEINFO_ITEM_DEL item = GetFixed<UDM_FILEINFO_ITEM_DEL>(bin, 28);
  EXPECT_EQ(+item.usr_fileno, a.fileNo);
  EXPECT_EQ(GetWideText(item.full_path), u"/docs/a2");
  EXPECT_EQ(+item.delete_tm, 1700000000);
}

TEST_F(MetadataClientTest, FailuresReachTheCallerAsResults) {
  model.SeedFile(root, u"one", "1");
  Login();

  server.FailNext(fakecloud::udm::kInsert, {ServerFault::Kind::Result, -932});
  EXPECT_EQ(Ret(Insert(root, u"x", fakecloud::kFile)), -932);
  Bytes taken = Insert(root, u"one", fakecloud::kFile);
  EXPECT_EQ(Ret(taken), fakecloud::result::kNameExists);
  EXPECT_EQ(GetWideText(GetFixed<UDM_FILEINFO_ITEM_NEW>(taken, 20).name),
            u"one");  // the entry holding the name

  // An insert reply cut short of its entry is not trusted.
  server.FailNext(fakecloud::udm::kInsert, {ServerFault::Kind::Malformed});
  Bytes cut = Insert(root, u"y", fakecloud::kFile);
  EXPECT_EQ(Ret(cut), -916);
  EXPECT_EQ(cut.size(), 16u + 572);

  // A listing whose entries run over the frame fails, and nothing of it is cached.
  server.FailNext(fakecloud::udm::kSelect, {ServerFault::Kind::Malformed});
  Bytes malformed = Select(root, 20);
  EXPECT_EQ(Ret(malformed), -916);
  EXPECT_EQ(malformed.size(), 28u);
  EXPECT_EQ(GetFixed<int32_t>(malformed, 20), 0);
  Bytes retried = Select(root, 20);
  EXPECT_EQ(Ret(retried), 0);
  EXPECT_EQ(Names(retried), (std::vector<std::u16string>{u"one", u"y"}));
  EXPECT_EQ(server.CountOf(fakecloud::udm::kSelect), 2u);

  // Replies that do not belong to their request are dropped; the request stays unanswered.
  for (ServerFault::Kind kind : {ServerFault::Kind::WrongCode, ServerFault::Kind::BadCheck}) {
    server.FailNext(fakecloud::udm::kUsedCapacity, {kind});
    auto request = Make<UDM_PKT_FSUSED_REQ_NEW>(UDM_FSUSED, "");
    unsigned int dropped = NewCall();
    dbm->SelectFSUsed(&request, dropped);
    EXPECT_EQ(Ret(Insert(root, u"later" + std::u16string(1, u'0' + static_cast<char16_t>(kind)), 2)), 0);
    EXPECT_FALSE(owner.Answered(dropped));  // its reply came before the insert's and was dropped
  }
}

TEST_F(MetadataClientTest, AFailedContinuationPageLeavesNothingHalfCached) {
  for (int i = 0; i < 250; ++i) {
    std::string name = "f" + std::to_string(1000 + i);
    model.SeedFile(root, std::u16string(name.begin(), name.end()), "");
  }
  Login();
  server.FailNext(fakecloud::udm::kSelect, {ServerFault::Kind::Pass});
  server.FailNext(fakecloud::udm::kSelect, {ServerFault::Kind::Result, -932});

  Bytes first = Select(root, 20);  // answered from the first page
  ASSERT_EQ(Ret(first), 0);
  EXPECT_EQ(GetFixed<int32_t>(first, 20), 20);
  // Replies come in order: once this insert is answered, the failed page has been handled.
  ASSERT_TRUE(server.WaitForRequests(fakecloud::udm::kSelect, 2, kPatience));
  ASSERT_EQ(Ret(Insert(root, u"g", fakecloud::kFile)), 0);
  EXPECT_EQ(server.CountOf(fakecloud::udm::kSelect), 2u);

  // The folder is not taken for complete: the next listing fetches it again, whole.
  Bytes again = Select(root, 20, u"f1119");
  ASSERT_EQ(Ret(again), 0);
  EXPECT_EQ(Names(again).front(), u"f1120");
  // That listing was answered from the first page of the new fetch; once a request sent after
  // its last page is answered, the whole folder is in.
  ASSERT_TRUE(server.WaitForRequests(fakecloud::udm::kSelect, 5, kPatience));
  ASSERT_EQ(Ret(UsedCapacity()), 0);
  Bytes tail = Select(root, 100, u"f1199");
  EXPECT_EQ(GetFixed<int32_t>(tail, 20), 51);  // f1200 to f1249 and g
  EXPECT_EQ(GetFixed<int32_t>(tail, 24), 0);
  EXPECT_EQ(server.CountOf(fakecloud::udm::kSelect), 5u);

  // A continuation whose entry vanished between pages fails instead of ending the listing early.
  Bytes gone = Select(root, 20, u"no-such-name");
  EXPECT_EQ(Ret(gone), -916);
  EXPECT_EQ(server.CountOf(fakecloud::udm::kSelect), 5u);

  // A request whose page was still to come when the fetch failed is answered -916, and the next
  // listing fetches the folder anew.
  dbm->LocalDB().ResetFileTbl();
  server.FailNext(fakecloud::udm::kSelect, {ServerFault::Kind::Pass});
  server.FailNext(fakecloud::udm::kSelect, {ServerFault::Kind::Result, -932});
  Bytes waiting = Select(root, 20, u"f1150");
  EXPECT_EQ(Ret(waiting), -916);
  EXPECT_EQ(GetFixed<int32_t>(waiting, 20), 0);
  EXPECT_EQ(server.CountOf(fakecloud::udm::kSelect), 7u);
  Bytes fetchedAgain = Select(root, 20, u"f1150");
  ASSERT_EQ(Ret(fetchedAgain), 0);
  EXPECT_EQ(Names(fetchedAgain).front(), u"f1151");
  EXPECT_TRUE(server.WaitForRequests(fakecloud::udm::kSelect, 10, kPatience));
}

// A page that the lost connection never answered does not keep its folder loading: once the
// link is back, the folder is fetched anew.
TEST_F(MetadataClientTest, AFolderWhosePageWasLostWithItsConnectionIsFetchedAgain) {
  for (int i = 0; i < 250; ++i) {
    std::string name = "f" + std::to_string(1000 + i);
    model.SeedFile(root, std::u16string(name.begin(), name.end()), "");
  }
  Login();
  server.FailNext(fakecloud::udm::kSelect, {ServerFault::Kind::Pass});
  server.FailNext(fakecloud::udm::kSelect, {ServerFault::Kind::Silence});
  ASSERT_EQ(GetFixed<int32_t>(Select(root, 20), 20), 20);
  ASSERT_TRUE(server.WaitForRequests(fakecloud::udm::kSelect, 2, kPatience));

  server.DropConnections();
  ASSERT_TRUE(owner.WaitConnected(2));

  Bytes beyondTheFirstPage = Select(root, 20, u"f1199");
  ASSERT_EQ(Ret(beyondTheFirstPage), 0);
  EXPECT_EQ(Names(beyondTheFirstPage).front(), u"f1200");
  EXPECT_TRUE(server.WaitForRequests(fakecloud::udm::kSelect, 5, kPatience));
}

TEST_F(MetadataClientTest, TheRecycleBinIsFetchedPageByPageWithSignedContinuations) {
  std::vector<uint64_t> binned;
  for (int i = 0; i < 5; ++i) {
    std::string name = "old" + std::to_string(i);
    fakecloud::Entry entry = model.SeedFile(root, std::u16string(name.begin(), name.end()), "xx");
    model.MoveToBin(entry.fileNo, u"/" + std::u16string(name.begin(), name.end()));
    binned.push_back(entry.fileNo);
  }
  server.Handler().SetPageSize(2);
  Login();

  std::vector<uint64_t> listed;
  uint64_t after = 0;
  for (bool more = true; more;) {
    Bytes page = BinSelect(2, after);
    ASSERT_EQ(Ret(page), 0);
    EXPECT_EQ(Head(page).code, 0x10F7);
    int32_t count = GetFixed<int32_t>(page, 20);
    ASSERT_EQ(page.size(), 28u + count * 1092u);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i)
      listed.push_back(+GetFixed<UDM_FILEINFO_ITEM_DEL>(page, 28 + i * 1092).usr_fileno);
    after = listed.back();
    more = GetFixed<int32_t>(page, 24) == 1;
  }
  EXPECT_EQ(listed, binned);
  // Three server pages, each accepted with its signature over the continuation it carries.
  std::vector<int> results;
  for (const auto& request : server.Requests())
    if (request.header.code == fakecloud::udm::kBinSelect) results.push_back(request.result);
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0}));
}

TEST_F(MetadataClientTest, TheServerDownAnswersMinus916) {
  Login();
  server.Stop();
  // Once the loss is noticed, a request queued while there is no connection fails at once.
  ASSERT_TRUE(owner.WaitLost());
  Bytes answer = Insert(root, u"x", fakecloud::kFile);
  EXPECT_EQ(Ret(answer), -916);
  EXPECT_EQ(Head(answer).code, 0x1012);
  EXPECT_EQ(Head(answer).key, 1000u + 2);
  Bytes listing = Select(root, 20);
  EXPECT_EQ(Ret(listing), -916);
  EXPECT_EQ(listing.size(), 28u);
}

// Requests already sent when the link drops get no reply from the server: each is answered -916
// as soon as the loss is noticed, and the cache no longer trusts what a lost change may have done.
TEST_F(MetadataClientTest, RequestsSentOnALostConnectionAreAnsweredMinus916) {
  uint64_t docs = model.Insert(root, u"docs", fakecloud::kFolder).entry.fileNo;
  Login();
  ASSERT_EQ(Names(Select(root, 0)), (std::vector<std::u16string>{u"docs"}));

  // The listing is left unanswered; the insert is carried out, but the link drops halfway
  // through its reply.
  server.FailNext(fakecloud::udm::kSelect, {ServerFault::Kind::Silence});
  server.FailNext(fakecloud::udm::kInsert, {ServerFault::Kind::CutReply});
  auto listing = Make<UDM_PKT_FILSEL_REQ_NEW>(UDM_FILSEL, "");
  listing.p_no = docs;
  const unsigned int listed = NewCall();
  dbm->SelectFile(&listing, listed);
  auto insert = Make<UDM_PKT_FILINS_REQ_NEW>(UDM_FILINS, std::to_string(root) + "two" + "2");
  insert.p_no = root;
  PutWideText(insert.name, u"two");
  insert.type = fakecloud::kFile;
  const unsigned int inserted = NewCall();
  dbm->InsertFile(&insert, inserted);

  Bytes unlisted = owner.Wait(listed);
  EXPECT_EQ(Ret(unlisted), -916);
  EXPECT_EQ(unlisted.size(), 28u);
  Bytes lost = owner.Wait(inserted);
  EXPECT_EQ(Ret(lost), -916);
  EXPECT_EQ(Head(lost).code, 0x1012);
  // The server did insert the file: once the link is back, the listing asks the server again.
  ASSERT_TRUE(owner.WaitConnected(2));
  EXPECT_EQ(Names(Select(root, 0)), (std::vector<std::u16string>{u"docs", u"two"}));
  EXPECT_EQ(server.CountOf(fakecloud::udm::kSelect), 3u);
}

// The cache answers only for what the server still confirms: an item the server says it lacks
// (another device removed it) leaves the cached listing, and after the link dropped, with no
// change under way, the next listing asks the server, which may have come back holding another
// tree.
TEST_F(MetadataClientTest, WhatTheServerNoLongerConfirmsIsNotAnsweredFromTheCache) {
  const uint64_t half = model.Insert(root, u"half", fakecloud::kFile).entry.fileNo;
  Login();
  ASSERT_EQ(Names(Select(root, 0)), (std::vector<std::u16string>{u"half"}));
  model.Destroy(half);
  EXPECT_EQ(Ret(DeleteToBin(half, u"/half")), -980);
  EXPECT_EQ(Names(Select(root, 0)), (std::vector<std::u16string>{}));

  model.Insert(root, u"other", fakecloud::kFile);
  const uint16_t port = server.Port();
  server.Stop();
  ASSERT_TRUE(owner.WaitLost());
  ASSERT_TRUE(server.Start(port));
  ASSERT_TRUE(owner.WaitConnected(2));
  EXPECT_EQ(Names(Select(root, 0)), (std::vector<std::u16string>{u"other"}));
}

TEST_F(MetadataClientTest, FiguresAndSizesComeFromTheCacheOnceKnown) {
  model.SeedFile(root, u"big", std::string(5000, 'x'));
  model.SetCapacityBytes(1 << 20);
  Login();
  Bytes first = UsedCapacity();
  EXPECT_EQ(GetFixed<uint64_t>(first, 20), 5000u);
  EXPECT_EQ(GetFixed<uint64_t>(first, 28), 1u << 20);
  Bytes second = UsedCapacity();
  EXPECT_EQ(Bytes(second.begin() + 16, second.end()), Bytes(first.begin() + 16, first.end()));
  EXPECT_EQ(server.CountOf(fakecloud::udm::kUsedCapacity), 1u);

  std::vector<UDM_FILEINFO_ITEM_NEW> listed = Entries(Select(root, 0));
  ASSERT_EQ(listed.size(), 1u);
  // Into the recycle bin and back: the bytes stay in use all along.
  ASSERT_EQ(Ret(DeleteToBin(listed[0].usr_fileno, u"/big")), 0);
  ASSERT_EQ(Ret(Recover(listed[0].usr_fileno, root)), 0);
  EXPECT_EQ(GetFixed<uint64_t>(UsedCapacity(), 20), 5000u);
  EXPECT_EQ(server.CountOf(fakecloud::udm::kUsedCapacity), 1u);
  EXPECT_EQ(Names(Select(root, 0)), (std::vector<std::u16string>{u"big"}));
  for (auto [fileNo, expected] :
       std::vector<std::pair<uint64_t, int32_t>>{{+listed[0].usr_fileno, 0}, {424242, -2000}}) {
    UDM_PKT_UPDATESIZE_REQ request{};
    request.head.Set(kUdmVersion, UDM_UPDATESIZE, 77, 16);
    request.usr_fileno = fileNo;
    request.size = 2 << 20;
    unsigned int call = NewCall();
    dbm->UpdateFileSize(&request, call);
    Bytes answer = owner.Wait(call);
    UDM_PKT_HEAD head = Head(answer);
    EXPECT_EQ(head.version, 16);
    EXPECT_EQ(head.code, 0xD2);
    EXPECT_EQ(head.length, 4u);
    EXPECT_EQ(head.check, 77u ^ 198u);
    EXPECT_EQ(Ret(answer), expected);
  }
  // The cache cannot tell whether the server counted the new size yet: it asks.
  EXPECT_EQ(+Entries(Select(root, 0))[0].size, 2u << 20);
  EXPECT_EQ(GetFixed<uint64_t>(UsedCapacity(), 20), 5000u);
  EXPECT_EQ(server.CountOf(fakecloud::udm::kUsedCapacity), 2u);
  // A figure answered from the cache is never above the capacity.
  dbm->LocalDB().Set_FSUsed(2 << 20);
  EXPECT_EQ(GetFixed<uint64_t>(UsedCapacity(), 20), 1u << 20);
}

TEST_F(MetadataClientTest, StatisticsSendOnlySlotsWithCounts) {
  Login();
  CStatMonitor* monitor = CStatMonitor::Instance();
  ASSERT_EQ(monitor->start(111, 600000, dbm.get()), 0);
  monitor->NetReadDataSize(65536);
  monitor->CacheReadDataSize(100);
  monitor->AddLocalDBHit();
  monitor->AddLocalDBHit();
  monitor->OnTimer();                 // slot 0: sent
  monitor->OnTimer();                 // slot 1: nothing counted, nothing sent
  EXPECT_EQ(Ret(UsedCapacity()), 0);  // arrives after anything the monitor queued

  std::vector<fakecloud::LoggedFrame> stats;
  for (const auto& request : server.Requests())
    if (request.header.code == fakecloud::udm::kStatistics) stats.push_back(request);
  ASSERT_EQ(stats.size(), 1u);
  EXPECT_EQ(stats[0].header.version, 257);
  EXPECT_EQ(stats[0].header.key, 0u);
  EXPECT_EQ(stats[0].header.length, 64u);
  EXPECT_EQ(stats[0].header.check, 290u);
  fakecloud::udm::Statistics figures = fakecloud::udm::ReadStatistics(fakecloud::WireReader(stats[0].bytes));
  EXPECT_EQ(figures.netRead, 65536u);
  EXPECT_EQ(figures.peerRead, 0u);
  EXPECT_EQ(figures.cacheRead, 100u);
  EXPECT_EQ(figures.localHits, 2u);
  EXPECT_EQ(stats[0].bytes.size(), 80u);

  monitor->stop();
  monitor->join();
}

// Listing replies handed straight to the connection's framing, without a server: counts that
// the frame cannot hold, up to ones whose entries would not fit in memory, fail the listing.
TEST(MetadataClientRepliesTest, ListingCountsBeyondTheFrameFail) {
  AccountModel model;
  const std::string snack = model.IssueSnack();
  Owner owner;
  CDatabaseManager dbm(&owner);
  ASSERT_TRUE(dbm.Socket().CreateSendMemPool(CUDMSocket::kSendBufferSize, CUDMSocket::kSendBufferCount));
  dbm.Socket().SetRecvBufSize(CUDMSocket::kRecvBufferSize);

  struct Case {
    uint16_t code;
    int32_t count;
  };
  const Case cases[] = {{UDM_FILSEL, 2}, {UDM_FILSEL, 0x72000002}, {UDM_FILSEL, INT32_MAX},
                        {UDM_RCLSEL, 2}, {UDM_RCLSEL, 0x40000000}, {UDM_RCLSEL, INT32_MAX}};
  unsigned int call = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " count " << c.count);
    uint32_t key = 0;
    std::size_t entryHead = 0;
    if (c.code == UDM_FILSEL) {
      UDM_PKT_FILSEL_REQ_NEW request{};
      request.head.Set(kUdmVersion, UDM_FILSEL, 77, BodyLength<UDM_PKT_FILSEL_REQ_NEW>());
      request.auth.SetData(snack.c_str(), "");
      request.p_no = 5;
      dbm.SelectFile(&request, call);
      key = request.head.key;
      entryHead = kPackedEntryHead;
    } else {
      UDM_PKT_RCLSEL_REQ request{};
      request.head.Set(kUdmVersion, UDM_RCLSEL, 77, BodyLength<UDM_PKT_RCLSEL_REQ>());
      request.auth.SetData(snack.c_str(), "");
      dbm.RecycleBinSelect(&request, call);
      key = request.head.key;
      entryHead = kPackedBinEntryHead;
    }
    // The fixed part and one entry without texts.
    Bytes reply(sizeof(UDM_PKT_SELECT_RES) + entryHead, 0);
    UDM_PKT_SELECT_RES fixed{};
    fixed.head.Set(kUdmVersion, UdmReplyCode(c.code), key, static_cast<uint32_t>(reply.size() - 16));
    fixed.count = c.count;
    std::memcpy(reply.data(), &fixed, sizeof fixed);
    EXPECT_EQ(dbm.Socket().DeliverFrames(reply.data(), static_cast<unsigned int>(reply.size())),
              static_cast<int>(reply.size()));

    Bytes answer = owner.Wait(call++);
    EXPECT_EQ(Ret(answer), -916);
    EXPECT_EQ(answer.size(), 28u);
  }
}

TEST(CStatMonitorTest, EventsOfTheFirstDayFillTenMinuteSlots) {
  using std::chrono::minutes;
  EXPECT_EQ(CStatMonitor::SlotOf(minutes(0)), 0);
  EXPECT_EQ(CStatMonitor::SlotOf(minutes(10)), 1);
  EXPECT_EQ(CStatMonitor::SlotOf(minutes(23 * 60 + 59)), 143);
  EXPECT_EQ(CStatMonitor::SlotOf(minutes(24 * 60)), 0);
  EXPECT_EQ(CStatMonitor::SlotOf(minutes(50 * 60)), 0);

  CStatMonitor::ResetInstance();
  CStatMonitor* monitor = CStatMonitor::Instance();
  monitor->AddRealDBHit();
  monitor->PeerReadDataSize(7);
  uint64_t net, peer, cache, cds;
  uint32_t real, local;
  monitor->GetStatData(0, net, peer, cache, cds, real, local);
  EXPECT_EQ(peer, 7u);
  EXPECT_EQ(real, 1u);
  monitor->GetStatData(0, net, peer, cache, cds, real, local);  // read and zeroed
  EXPECT_EQ(peer, 0u);
  EXPECT_EQ(real, 0u);
  for (const int outside : {-1, CStatMonitor::kSlots}) {
    peer = real = 9;
    monitor->GetStatData(outside, net, peer, cache, cds, real, local);
    EXPECT_EQ(peer, 0u) << outside;
    EXPECT_EQ(real, 0u) << outside;
  }
  CStatMonitor::ResetInstance();
}

}  // namespace
