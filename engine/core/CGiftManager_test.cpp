#include "CGiftManager.h"
#include "ByteCoding.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ByteCoding.h"
#include "CCacheDown.h"
#include "CIoManager.h"
#include "CResourceManager.h"
#include "CUtility.h"
#include "TestEnvironment.h"
#include "testsupport/BlockCacheTestSupport.h"
#include "testsupport/LoopbackListener.h"

using kc::testing::ConnectToLoopback;
using kc::testing::LoopbackConnection;
using kc::testing::LoopbackListener;
using kc::testing::WaitUntil;

namespace {

// The block protocol written out from its byte layout: 16-byte header {u16 version 17, u16
// code, u32 key, u32 body length, u32 check}, little-endian.

std::string Packet(uint16_t code, const std::string& body, uint32_t key = 7, bool goodCheck = true) {
  std::string out;
  const auto length = static_cast<uint32_t>(body.size());
  AppendFixed<uint16_t>(out, 17);
  AppendFixed<uint16_t>(out, code);
  AppendFixed<uint32_t>(out, key);
  AppendFixed<uint32_t>(out, length);
  AppendFixed<uint32_t>(out, (17u ^ code ^ key ^ length) + (goodCheck ? 0 : 1));
  return out + body;
}

std::string ReadBody(uint64_t offset, uint32_t size) {
  std::string body;
  AppendFixed<uint64_t>(body, offset);
  AppendFixed<uint32_t>(body, size);
  return body;
}

struct Reply {
  uint16_t code = 0;
  std::string body;
};

// The next whole record, its header checked: key 0 and the check of the header rule.
Reply NextReply(LoopbackConnection& peer) {
  const std::string head = peer.Receive(16);
  if (head.size() != 16) return {};
  const uint16_t code = GetFixed<uint16_t>(head, 2);
  const uint32_t length = GetFixed<uint32_t>(head, 8);
  EXPECT_EQ(GetFixed<uint16_t>(head, 0), 17);
  EXPECT_EQ(GetFixed<uint32_t>(head, 4), 0u);
  EXPECT_EQ(GetFixed<uint32_t>(head, 12), 17u ^ code ^ length);
  return {code, peer.Receive(length)};
}

struct ReadReply {
  int32_t result;
  std::string data;
};

ReadReply AsReadReply(const Reply& reply) {
  EXPECT_EQ(reply.code, 0x1143);
  if (reply.body.size() < 16) return {1, {}};
  EXPECT_EQ(reply.body.substr(4, 8), std::string(8, '\0'));
  EXPECT_EQ(GetFixed<uint32_t>(reply.body, 12) + 16, reply.body.size());
  return {static_cast<int32_t>(GetFixed<uint32_t>(reply.body, 0)), reply.body.substr(16)};
}

// The bitmap record's bytes, after checking its count against its length.
std::string AsBitmap(const Reply& reply) {
  EXPECT_EQ(reply.code, 0x145);
  if (reply.body.size() < 4) return "?";
  EXPECT_EQ(GetFixed<uint16_t>(reply.body, 0) + 4u, reply.body.size());
  return reply.body.substr(4);
}

std::string Text(const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A connection to the listener from the given loopback address (any of 127.0.0.0/8 reaches it),
// with a receive buffer of receiveBuffer bytes when not 0: a small one has the listener's bytes
// acknowledged only as fast as the peer reads them.
LoopbackConnection ConnectFrom(unsigned short port, const char* source = "127.0.0.1", int receiveBuffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &local.sin_addr);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return LoopbackConnection();
  }
  return LoopbackConnection(fd);
}

// The loopback address of the n-th of a number of hosts, from 127.0.1.1 on.
std::string HostAddress(std::size_t n) { return "127.0.1." + std::to_string(n + 1); }

// Reads length bytes 8 KiB at a time with a pause after each, as a slow link would bring them.
std::string ReceiveSlowly(LoopbackConnection& peer, std::size_t length) {
  std::string bytes;
  while (bytes.size() < length) {
    const std::string chunk = peer.Receive(std::min<std::size_t>(8192, length - bytes.size()));
    if (chunk.empty()) break;
    bytes += chunk;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return bytes;
}

class CGiftManagerTest : public ::testing::Test {
 protected:
  ~CGiftManagerTest() override {
    manager_.reset();
    CResourceManager::ResetManager();
    CIoManager::StopService();
    CIoManager::ResetManager();
  }

  LoopbackConnection Connect() {
    LoopbackConnection peer = ConnectToLoopback(manager_->GetLocalPort());
    EXPECT_TRUE(peer.IsOpen());
    return peer;
  }

  // Blocks the engine holds for the file number that a peer connection serves.
  static void HoldBlocksOfTheServedFile() {
    CResourceManager* resources = CResourceManager::GetInstance();
    resources->Save(0, CResourceManager::kTypeCacheFile, 0, blockcache_test::kSlot,
                    blockcache_test::BlockBytes(0, 0).data());
    resources->Save(0, CResourceManager::kTypeCacheFile, 2, 100,
                    blockcache_test::BlockBytes(0, 2, 100).data());
  }

  kc::testing::TempHome home_;
  std::unique_ptr<CGiftManager> manager_ = std::make_unique<CGiftManager>();
};

TEST_F(CGiftManagerTest, ListensOnARandomPortOfItsRangeOnAllAddresses) {
  const unsigned short port = manager_->GetLocalPort();
  EXPECT_GE(port, 7500);
  EXPECT_LE(port, 9000);
  EXPECT_TRUE(CUtility::bUsedPort(port));
  // A second listener never shares the port.
  CGiftManager other;
  EXPECT_NE(other.GetLocalPort(), 0);
  EXPECT_NE(other.GetLocalPort(), port);
}

TEST_F(CGiftManagerTest, AnOpenGetsTheBitmapThenMinus11AndTheConnectionCloses) {
  LoopbackConnection peer = Connect();
  ASSERT_TRUE(peer.Send(Packet(0x141, std::string(420, 'x'))));

  EXPECT_EQ(AsBitmap(NextReply(peer)), "");
  const Reply open = NextReply(peer);
  EXPECT_EQ(open.code, 0x1141);
  ASSERT_EQ(open.body.size(), 16u);
  EXPECT_EQ(static_cast<int32_t>(GetFixed<uint32_t>(open.body, 0)), -11);
  EXPECT_NE(GetFixed<uint32_t>(open.body, 4), 0u);
  EXPECT_EQ(open.body.substr(8), std::string(8, '\0'));
  EXPECT_TRUE(peer.WaitForPeerClose());
  EXPECT_TRUE(WaitUntil([&] { return manager_->GetSocketCnt() == 0; }));
}

// A peer connection serves the blocks of its file number; nothing names another file, so only
// blocks held under 0 are ever served.
TEST_F(CGiftManagerTest, WithBlocksOfTheServedFileAnOpenIsAcceptedAndReadsAreServed) {
  HoldBlocksOfTheServedFile();
  LoopbackConnection peer = Connect();
  ASSERT_TRUE(peer.Send(Packet(0x141, "")));
  EXPECT_EQ(AsBitmap(NextReply(peer)), "\xA0");
  const Reply open = NextReply(peer);
  EXPECT_EQ(open.code, 0x1141);
  EXPECT_EQ(GetFixed<uint32_t>(open.body, 0), 0u);

  struct Case {
    uint64_t offset;
    uint32_t size;
    int32_t result;
    std::string data;
  };
  const std::vector<Case> cases = {
      {0, 65536, 0, Text(blockcache_test::BlockBytes(0, 0))},
      {0, 10, 0, Text(blockcache_test::BlockBytes(0, 0, 10))},
      {2 * 65536 + 5, 200000, 0, Text(blockcache_test::BlockBytes(0, 2, 100))},  // the block from its start
      {65536, 65536, -12, ""},
      {uint64_t{1} << 48, 65536, -12, ""},  // past the blocks a 32-bit block number reaches
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    ASSERT_TRUE(peer.Send(Packet(0x143, ReadBody(c.offset, c.size))));
    const ReadReply reply = AsReadReply(NextReply(peer));
    EXPECT_EQ(reply.result, c.result);
    EXPECT_EQ(reply.data, c.data);
    if (c.result != 0) {
      EXPECT_EQ(AsBitmap(NextReply(peer)), "\xA0");
    }
  }
}

TEST_F(CGiftManagerTest, AReadOfABlockNotHeldGetsMinus12AndTheBitmapAndTheConnectionStays) {
  LoopbackConnection peer = Connect();
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(peer.Send(Packet(0x143, ReadBody(3 * 65536, 65536))));
    const ReadReply reply = AsReadReply(NextReply(peer));
    EXPECT_EQ(reply.result, -12);
    EXPECT_EQ(reply.data, "");
    EXPECT_EQ(AsBitmap(NextReply(peer)), "");
  }
  // A body too short to hold the offset and size is a read of nothing.
  ASSERT_TRUE(peer.Send(Packet(0x143, "abc")));
  EXPECT_EQ(AsReadReply(NextReply(peer)).result, -12);
  EXPECT_EQ(AsBitmap(NextReply(peer)), "");
  EXPECT_EQ(manager_->GetSocketCnt(), 1u);
}

TEST_F(CGiftManagerTest, AHeaderWithAWrongCheckIsIgnored) {
  LoopbackConnection peer = Connect();
  ASSERT_TRUE(peer.Send(Packet(0x141, "", 7, false) + Packet(0x999, "zz", 7, false)));
  ASSERT_TRUE(peer.Send(Packet(0x143, ReadBody(0, 65536))));
  // The first answer is the read's: nothing was sent for the two packets before it.
  EXPECT_EQ(AsReadReply(NextReply(peer)).result, -12);
  EXPECT_EQ(AsBitmap(NextReply(peer)), "");
}

TEST_F(CGiftManagerTest, AnUnknownCodeGetsMinus12AndTheConnectionCloses) {
  LoopbackConnection peer = Connect();
  ASSERT_TRUE(peer.Send(Packet(0x144, std::string(40, 'w'))));
  const ReadReply reply = AsReadReply(NextReply(peer));
  EXPECT_EQ(reply.result, -12);
  EXPECT_EQ(reply.data, "");
  EXPECT_TRUE(peer.WaitForPeerClose());
  EXPECT_TRUE(WaitUntil([&] { return manager_->GetSocketCnt() == 0; }));
}

TEST_F(CGiftManagerTest, ABodyLongerThanTheReceiveBufferClosesTheConnection) {
  LoopbackConnection peer = Connect();
  std::string header = Packet(0x143, "");
  const uint32_t length = 66085;
  std::memcpy(header.data() + 8, &length, 4);
  const uint32_t check = 17u ^ 0x143u ^ 7u ^ length;
  std::memcpy(header.data() + 12, &check, 4);
  ASSERT_TRUE(peer.Send(header + std::string(100, 'a')));
  EXPECT_EQ(peer.Receive(1), "");
  EXPECT_TRUE(peer.WaitForPeerClose());
}

TEST_F(CGiftManagerTest, EveryPeerGetsASocketOfItsOwn) {
  LoopbackConnection first = Connect();
  LoopbackConnection second = Connect();
  ASSERT_TRUE(WaitUntil([&] { return manager_->GetSocketCnt() == 2; }));
  first.Close();
  EXPECT_TRUE(WaitUntil([&] { return manager_->GetSocketCnt() == 1; }));
  ASSERT_TRUE(second.Send(Packet(0x143, ReadBody(0, 1))));
  EXPECT_EQ(AsReadReply(NextReply(second)).result, -12);
}

ST_DRD_IP_INFO Loopback(unsigned short port) { return {htonl(INADDR_LOOPBACK), port, {}}; }

TEST_F(CGiftManagerTest, AReverseConnectionSendsItsKeyAndStaysOnlyWhenAccepted) {
  for (const int32_t answer : {0, -22}) {
    SCOPED_TRACE(answer);
    LoopbackListener peerListener;
    manager_->ReverseConn(Loopback(peerListener.port()), 0x5A5A1234);
    LoopbackConnection peer = peerListener.Accept();
    ASSERT_TRUE(peer.IsOpen());
    const Reply opening = NextReply(peer);
    EXPECT_EQ(opening.code, 0x31);
    ASSERT_EQ(opening.body.size(), 40u);
    EXPECT_EQ(opening.body.substr(0, 32), std::string(32, '\0'));
    EXPECT_EQ(GetFixed<uint32_t>(opening.body, 32), 0x5A5A1234u);

    std::string result;
    AppendFixed<uint32_t>(result, static_cast<uint32_t>(answer));
    ASSERT_TRUE(peer.Send(Packet(0x1031, result + std::string(12, '\0'), 0)));
    if (answer == 0) {
      // Accepted: the connection serves reads like an accepted one.
      ASSERT_TRUE(peer.Send(Packet(0x143, ReadBody(0, 1))));
      EXPECT_EQ(AsReadReply(NextReply(peer)).result, -12);
      EXPECT_EQ(AsBitmap(NextReply(peer)), "");
      EXPECT_EQ(manager_->GetSocketCnt(), 1u);
    } else {
      EXPECT_TRUE(peer.WaitForPeerClose());
    }
  }
  EXPECT_TRUE(WaitUntil([&] { return manager_->GetSocketCnt() == 0; }));
}

TEST_F(CGiftManagerTest, AReverseConnectionThatCannotConnectIsDropped) {
  LoopbackListener closed(false);
  manager_->ReverseConn(Loopback(closed.port()), 1);
  EXPECT_TRUE(WaitUntil([&] { return manager_->GetSocketCnt() == 0; }));
}

TEST_F(CGiftManagerTest, ReadsAreAnsweredFromADownloadedLocalFile) {
  const auto local = home_.path() / "download.bin";
  blockcache_test::WriteWholeFile(local, blockcache_test::LocalFileBytes(3 * 65536 + 700));
  CResourceManager* resources = CResourceManager::GetInstance();
  ASSERT_NE(resources->Open(31, CResourceManager::kTypeDownload, CUtility::a2w(local.string()).c_str()),
            nullptr);
  resources->FindCacheDown(31)->Set(3 * 65536 + 700);

  std::vector<unsigned char> buffer(65536);
  unsigned int n = 0;
  ASSERT_TRUE(manager_->ReadResource(31, 3 * 65536, 65536, buffer.data(), n));
  EXPECT_EQ(n, 700u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + n), Text(blockcache_test::BlockBytes(1, 3, 700)));
  EXPECT_FALSE(manager_->ReadResource(31, 4 * 65536, 65536, buffer.data(), n));
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(manager_->IsExistFileNo(31));
  EXPECT_FALSE(manager_->IsExistFileNo(32));

  unsigned short length = 0;
  std::vector<unsigned char> bitmap(CGiftDataSocket::kMaxBitmapBytes);
  EXPECT_TRUE(manager_->ReadBitmapInfo(31, bitmap.data(), length));
  EXPECT_EQ(length, 1);
  EXPECT_EQ(bitmap[0], 0xF0);
}

TEST_F(CGiftManagerTest, ABitmapBeyondSixteenBitsOfCountIsCutToWhatTheCountHolds) {
  CResourceManager* resources = CResourceManager::GetInstance();
  resources->OpenDown(40, u"/nowhere")->Set(600000ull * 65536);
  std::vector<unsigned char> bitmap(CGiftDataSocket::kMaxBitmapBytes);
  unsigned short length = 0;
  EXPECT_TRUE(manager_->ReadBitmapInfo(40, bitmap.data(), length));
  EXPECT_EQ(length, 65535);
  EXPECT_EQ(bitmap[65534], 0xFF);
}

// Descriptors this process has open, both ends of the test's connections included.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// True when the engine has ended the connection; data it sent before is left unread.
bool ClosedByEngine(const LoopbackConnection& peer) {
  pollfd wait{peer.Fd(), POLLIN, 0};
  if (::poll(&wait, 1, 0) != 1) return false;
  char byte;
  return ::recv(peer.Fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

TEST_F(CGiftManagerTest, IdlePeersBeyondTheBoundAreTurnedAwayAndHoldNoDescriptors) {
  constexpr std::size_t kPeers = 1500;
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  const rlimit saved = limit;
  limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 4 * kPeers));
  ::setrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < 2 * kPeers + 200) GTEST_SKIP() << "too few descriptors allowed";
  // Idle peers stay for a minute here, so that only the bound frees descriptors.
  manager_ = std::make_unique<CGiftManager>(std::chrono::minutes(1));
  {
    // One read first, so that the block cache has opened what it keeps open.
    LoopbackConnection first = Connect();
    ASSERT_TRUE(first.Send(Packet(0x143, ReadBody(0, 1))));
    EXPECT_EQ(AsReadReply(NextReply(first)).result, -12);
  }
  ASSERT_TRUE(WaitUntil([&] { return manager_->GetSocketCnt() == 0; }));
  const std::size_t before = OpenDescriptors();

  // From as many hosts as there are slots, so that only the bound of all connections turns
  // peers away.
  std::vector<LoopbackConnection> peers;
  for (std::size_t i = 0; i < kPeers; ++i) {
    peers.push_back(ConnectFrom(manager_->GetLocalPort(), HostAddress(i % CGiftManager::kMaxPeers).c_str()));
    ASSERT_TRUE(peers.back().IsOpen()) << i;
  }
  auto turnedAway = [&] {
    return std::count_if(peers.begin(), peers.end(),
                         [](const LoopbackConnection& p) { return ClosedByEngine(p); });
  };
  EXPECT_TRUE(WaitUntil([&] { return turnedAway() == static_cast<long>(kPeers - CGiftManager::kMaxPeers); }))
      << turnedAway();
  EXPECT_EQ(manager_->GetSocketCnt(), CGiftManager::kMaxPeers);
  EXPECT_LE(OpenDescriptors() - before - kPeers, std::size_t{CGiftManager::kMaxPeers});

  // The peers kept are served.
  const auto kept = std::find_if(peers.begin(), peers.end(),
                                 [](const LoopbackConnection& p) { return !ClosedByEngine(p); });
  ASSERT_NE(kept, peers.end());
  ASSERT_TRUE(kept->Send(Packet(0x143, ReadBody(0, 1))));
  EXPECT_EQ(AsReadReply(NextReply(*kept)).result, -12);
  EXPECT_EQ(AsBitmap(NextReply(*kept)), "");

  // Once they have gone, new peers are taken again.
  peers.clear();
  EXPECT_TRUE(WaitUntil([&] { return manager_->GetSocketCnt() == 0; }));
  EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() <= before; })) << OpenDescriptors() << " > " << before;
  LoopbackConnection late = Connect();
  ASSERT_TRUE(late.Send(Packet(0x143, ReadBody(0, 1))));
  EXPECT_EQ(AsReadReply(NextReply(late)).result, -12);
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(CGiftManagerTest, APeerThatSendsNoWholePacketWithinTheIdleLimitIsClosed) {
  manager_ = std::make_unique<CGiftManager>(std::chrono::milliseconds(300));
  const struct {
    const char* what;
    std::string bytes;
    int replies;
  } cases[] = {
      {"nothing at all", "", 0},
      {"ten bytes of a header", Packet(0x143, ReadBody(0, 1)).substr(0, 10), 0},
      {"half a body", Packet(0x143, ReadBody(0, 1)).substr(0, 22), 0},
      {"a read, then nothing", Packet(0x143, ReadBody(0, 1)), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackConnection peer = Connect();
    ASSERT_TRUE(WaitUntil([&] { return manager_->GetSocketCnt() == 1; }));
    ASSERT_TRUE(peer.Send(c.bytes));
    for (int i = 0; i < c.replies; ++i) EXPECT_NE(NextReply(peer).code, 0);
    EXPECT_TRUE(peer.WaitForPeerClose());
    EXPECT_TRUE(WaitUntil([&] { return manager_->GetSocketCnt() == 0; }));
  }
}

TEST_F(CGiftManagerTest, APeerThatKeepsSendingOutlastsTheIdleLimit) {
  manager_ = std::make_unique<CGiftManager>(std::chrono::seconds(1));
  LoopbackConnection peer = Connect();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  int reads = 0;
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(peer.Send(Packet(0x143, ReadBody(0, 1)))) << reads;
    ASSERT_EQ(AsReadReply(NextReply(peer)).result, -12) << reads;
    ASSERT_EQ(AsBitmap(NextReply(peer)), "") << reads;
    ++reads;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(manager_->GetSocketCnt(), 1u);
  EXPECT_TRUE(peer.WaitForPeerClose()) << "and closed once it stops";
}

// A peer that asked for many blocks at once and takes the replies slowly sends nothing for far
// longer than the idle limit, but keeps taking bytes: it is not idle, and once it has them all
// its next read is served on the same connection.
TEST_F(CGiftManagerTest, APeerSlowlyTakingALongReplyOutlastsTheIdleLimit) {
  manager_ = std::make_unique<CGiftManager>(std::chrono::seconds(1));
  HoldBlocksOfTheServedFile();
  LoopbackConnection peer = ConnectFrom(manager_->GetLocalPort(), "127.0.0.1", 8192);
  ASSERT_TRUE(peer.IsOpen());
  constexpr int kReads = 25;  // about 1.6 MiB of replies, taken in twice the idle limit and more
  std::string reads;
  for (int i = 0; i < kReads; ++i) reads += Packet(0x143, ReadBody(0, 65536));
  ASSERT_TRUE(peer.Send(reads));

  const std::string block = Text(blockcache_test::BlockBytes(0, 0));
  const std::size_t replySize = 32 + block.size();
  const std::string replies = ReceiveSlowly(peer, kReads * replySize);
  ASSERT_EQ(replies.size(), kReads * replySize) << "the connection was closed while the peer read";
  EXPECT_EQ(replies.substr(replies.size() - block.size()), block);

  ASSERT_TRUE(peer.Send(Packet(0x143, ReadBody(0, 10))));
  const ReadReply next = AsReadReply(NextReply(peer));
  EXPECT_EQ(next.result, 0);
  EXPECT_EQ(next.data, Text(blockcache_test::BlockBytes(0, 0, 10)));
}

// The process's peak resident memory in KiB, from the kernel's own count.
long PeakResidentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Starts the peak count again from the memory resident now.
bool ResetPeakResident() {
  std::ofstream clearRefs("/proc/self/clear_refs");
  return static_cast<bool>(clearRefs << "5" << std::flush);
}

// Peers that ask for blocks much faster than they take the replies (here: never) would have
// the replies pile up in memory. The listener reads no further request while a few replies
// wait, and closes the connections at the idle limit, since nothing of theirs is taken.
TEST_F(CGiftManagerTest, PeersSendingReadsWithoutTakingTheRepliesHoldBoundedMemoryAndAreClosed) {
  manager_ = std::make_unique<CGiftManager>(std::chrono::seconds(1));
  HoldBlocksOfTheServedFile();
  constexpr int kPeers = 4;
  constexpr int kReadsEach = 1000;  // 64 MiB of replies each, were they all kept
  std::string reads;
  for (int i = 0; i < kReadsEach; ++i) reads += Packet(0x143, ReadBody(0, 65536));
  if (!ResetPeakResident()) GTEST_SKIP() << "the kernel does not reset the peak count";
  const long before = PeakResidentKiB();

  std::vector<LoopbackConnection> peers;
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(ConnectFrom(manager_->GetLocalPort(), "127.0.0.1", 2048));
    ASSERT_TRUE(peers.back().IsOpen());
  }
  ASSERT_TRUE(WaitUntil([&] { return manager_->GetSocketCnt() == kPeers; }));
  // As much of the reads as the connections take; the listener's close ends a send that waits.
  for (LoopbackConnection& peer : peers) peer.Send(reads);
  EXPECT_TRUE(WaitUntil([&] { return manager_->GetSocketCnt() == 0; })) << manager_->GetSocketCnt();

  const long growth = PeakResidentKiB() - before;
  RecordProperty("PeakResidentGrowthKiB", std::to_string(growth));
  EXPECT_LT(growth, 16 * 1024) << "KiB more at the peak: the replies were kept";

  LoopbackConnection fresh = Connect();
  ASSERT_TRUE(fresh.Send(Packet(0x143, ReadBody(0, 10))));
  EXPECT_EQ(AsReadReply(NextReply(fresh)).data, Text(blockcache_test::BlockBytes(0, 0, 10)));
}

// Packets the listener refuses (here: a wrong check) are no traffic: peers holding every slot
// with nothing else are closed at the idle limit, however often they send, and a fresh peer is
// served.
TEST_F(CGiftManagerTest, PeersSendingOnlyRefusedPacketsAreClosedAtTheIdleLimit) {
  manager_ = std::make_unique<CGiftManager>(std::chrono::milliseconds(500));
  constexpr std::size_t kHosts = CGiftManager::kMaxPeers / CGiftManager::kMaxPeersPerAddress;
  std::vector<LoopbackConnection> peers;
  for (std::size_t i = 0; i < CGiftManager::kMaxPeers; ++i) {
    peers.push_back(ConnectFrom(manager_->GetLocalPort(), HostAddress(i % kHosts).c_str()));
    ASSERT_TRUE(peers.back().IsOpen()) << i;
  }
  ASSERT_TRUE(WaitUntil([&] { return manager_->GetSocketCnt() == CGiftManager::kMaxPeers; }));

  const std::string refused = Packet(0x143, ReadBody(0, 1), 7, false) + Packet(0x141, "", 7, false);
  auto nextSend = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitUntil([&] {
    if (std::chrono::steady_clock::now() >= nextSend) {
      for (LoopbackConnection& peer : peers) peer.Send(refused);
      nextSend += std::chrono::milliseconds(100);
    }
    return manager_->GetSocketCnt() == 0;
  })) << manager_->GetSocketCnt()
      << " still open";

  LoopbackConnection fresh = ConnectFrom(manager_->GetLocalPort(), HostAddress(0).c_str());
  ASSERT_TRUE(fresh.IsOpen());
  ASSERT_TRUE(fresh.Send(Packet(0x143, ReadBody(0, 1))));
  EXPECT_EQ(AsReadReply(NextReply(fresh)).result, -12);
  EXPECT_EQ(AsBitmap(NextReply(fresh)), "");
}

TEST_F(CGiftManagerTest, OneAddressTakesAQuarterOfTheSlotsAtMost) {
  manager_ = std::make_unique<CGiftManager>(std::chrono::minutes(1));
  constexpr std::size_t kBeyond = 3;
  std::vector<LoopbackConnection> peers;
  for (std::size_t i = 0; i < CGiftManager::kMaxPeersPerAddress + kBeyond; ++i) {
    peers.push_back(Connect());
    ASSERT_TRUE(peers.back().IsOpen()) << i;
  }
  auto turnedAway = [&] {
    return static_cast<std::size_t>(std::count_if(
        peers.begin(), peers.end(), [](const LoopbackConnection& p) { return ClosedByEngine(p); }));
  };
  EXPECT_TRUE(WaitUntil([&] { return turnedAway() == kBeyond; })) << turnedAway();
  EXPECT_EQ(manager_->GetSocketCnt(), CGiftManager::kMaxPeersPerAddress);

  // Another host is still taken and served.
  LoopbackConnection other = ConnectFrom(manager_->GetLocalPort(), "127.0.0.2");
  ASSERT_TRUE(other.Send(Packet(0x143, ReadBody(0, 1))));
  EXPECT_EQ(AsReadReply(NextReply(other)).result, -12);
  EXPECT_EQ(manager_->GetSocketCnt(), CGiftManager::kMaxPeersPerAddress + 1);
}

}  // namespace
