// Fuzz target: the client API library reading the engine's replies: the local socket's framing
// of the byte stream, the request engine's matching of replies to the waiting call and the
// engine's stop notice, and each call's copy of its reply into the caller's record.
//
// The target plays the engine on a loopback port of its own. Each run makes the API object as a
// program does, connects it and makes one call, picked by the first input byte. Once the call's
// request has arrived, the rest of the input goes back as the engine's byte stream; in every
// whole packet of it, callbackid 0 stands for the call's number. A short reply to the call
// follows it, so that a stream which answers nothing does not leave the call waiting.
//
// The record must never claim more than it holds: listings at most their entries, a read at
// most one block.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "CVentrixAPI.h"
#include "CommandChannel.h"
#include "FuzzCheck.h"
#include "ScratchHome.h"

namespace {

using namespace ventrix_api;
using Bytes = std::vector<uint8_t>;

constexpr auto kPatience = std::chrono::seconds(20);  // a guard against a hang
constexpr const char* kSnack = "snack";
constexpr const char* kAuth = "0123456789abcdef0123456789abcdef";

// Reads exactly size bytes unless the peer closes first or the deadline passes.
bool ReadExactly(int fd, uint8_t* data, std::size_t size) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  for (std::size_t have = 0; have < size;) {
    FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 100) <= 0) continue;
    const ssize_t count = recv(fd, data + have, size - have, 0);
    if (count <= 0) return false;
    have += static_cast<std::size_t>(count);
  }
  return true;
}

void WriteAll(int fd, const Bytes& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t count = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) return;  // the client closed the connection on a framing it refused
    sent += static_cast<std::size_t>(count);
  }
}

// The engine's side for one run: a loopback listener that takes one connection, reads the call's
// request and answers it with the stream. A reconnect after the client dropped a framing it
// refused finds no listener.
class ScriptedEngine {
 public:
  ScriptedEngine() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    FUZZ_CHECK(listen(m_listener, 4) == 0);
    socklen_t length = sizeof address;
    FUZZ_CHECK(getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    m_port = ntohs(address.sin_port);
  }
  ~ScriptedEngine() {
    if (m_listener >= 0) close(m_listener);
  }
  ScriptedEngine(const ScriptedEngine&) = delete;
  ScriptedEngine& operator=(const ScriptedEngine&) = delete;
  unsigned short Port() const { return m_port; }

  // Serves one connection: the request, then the stream and the closing reply; then waits for
  // the client to close.
  void Serve(Bytes stream) {
    const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    API_PKT request{};
    Bytes body;
    const bool requested = ReadExactly(fd, reinterpret_cast<uint8_t*>(&request), sizeof request);
    // Listening until the request came: the client speaks only once it has seen whose listener
    // took its connection.
    close(m_listener);
    m_listener = -1;
    if (requested) {
      body.resize(request.attrlen);
      ReadExactly(fd, body.data(), body.size());
      NumberReplies(stream, request.callbackid);
      const API_PKT closing{kApiVersion, static_cast<uint16_t>(request.code - kApiReplyOffset), request.callbackid,
                            4, 0};
      const auto* bytes = reinterpret_cast<const uint8_t*>(&closing);
      stream.insert(stream.end(), bytes, bytes + sizeof closing);
      stream.insert(stream.end(), 4, 0xFF);  // ret -1
      WriteAll(fd, stream);
      uint8_t rest[4096];
      while (ReadExactly(fd, rest, 1)) {
      }
    }
    close(fd);
  }

 private:
  static void NumberReplies(Bytes& stream, uint32_t callbackid) {
    for (std::size_t offset = 0; stream.size() - offset >= sizeof(API_PKT);) {
      API_PKT head;
      std::memcpy(&head, stream.data() + offset, sizeof head);
      if (head.attrlen > stream.size() - offset - sizeof head) return;
      if (head.callbackid == 0) {
        head.callbackid = callbackid;
        std::memcpy(stream.data() + offset, &head, sizeof head);
      }
      offset += sizeof head + head.attrlen;
    }
  }

  int m_listener = -1;
  unsigned short m_port = 0;
};

// The records are large (a read holds a block): one of each, reused.
struct Records {
  API_PKT_NEGOTI_RES_DATA login;
  API_PKT_FILSEL_RES_DATA listing;
  API_PKT_FILINS_RES_DATA insert;
  API_PKT_FILOPN_RES_DATA open;
  API_PKT_FILCLS_RES_DATA close;
  API_PKT_FILMOV_RES_DATA move;
  API_PKT_FILRNM_RES_DATA rename;
  API_PKT_FILMTM_RES_DATA modifyTime;
  API_PKT_FILRED_RES_DATA read;
  API_PKT_FILWRI_RES_DATA write;
  API_PKT_FILDEL_RES_DATA remove;
  API_PKT_FILDST_RES_DATA destroy;
  API_PKT_RCLSEL_RES_DATA bin;
  API_PKT_RCLDST_RES_DATA binDestroy;
  API_PKT_RCLEMT_RES_DATA binEmpty;
  API_PKT_RCLRCV_RES_DATA binRecover;
  API_PKT_FSUSED_RES_DATA used;
  API_PKT_LOGOUT_RES_DATA logout;
  API_PKT_MAKPTH_RES_DATA recoverPath;
};

using Call = std::function<void(CVentrixAPI&, Records&)>;

const std::vector<Call>& Calls() {
  static const std::u16string name = u"name.bin";
  static const unsigned char data[16] = {1, 2, 3};
  static const std::vector<Call> calls = {
      [](CVentrixAPI& api, Records& r) { api.API_ServiceLogin(kSnack, kAuth, "ticket", "info", &r.login); },
      [](CVentrixAPI& api, Records& r) {
        api.API_FileSelect(kSnack, kAuth, 1, 115, name.data(), name.size(), &r.listing);
        FUZZ_CHECK(r.listing.count >= 0 && static_cast<std::size_t>(r.listing.count) <= kMaxFileEntries);
      },
      [](CVentrixAPI& api, Records& r) {
        api.API_FileInsert(kSnack, kAuth, 1, name.data(), name.size(), 2, &r.insert);
      },
      [](CVentrixAPI& api, Records& r) { api.API_FileOpen(kSnack, kAuth, 7, 0, 100, &r.open); },
      [](CVentrixAPI& api, Records& r) { api.API_FileClose(kSnack, kAuth, 7, 1, &r.close); },
      [](CVentrixAPI& api, Records& r) { api.API_FileMove(kSnack, kAuth, 7, 1, &r.move); },
      [](CVentrixAPI& api, Records& r) {
        api.API_FileRename(kSnack, kAuth, 7, name.data(), name.size(), &r.rename);
      },
      [](CVentrixAPI& api, Records& r) { api.API_SetModifyTime(kSnack, kAuth, 7, 1700000000, &r.modifyTime); },
      [](CVentrixAPI& api, Records& r) {
        api.API_FileRead(kSnack, kAuth, 7, 0, 65536, &r.read);
        FUZZ_CHECK(r.read.data_size <= kMaxBlockSize);
      },
      [](CVentrixAPI& api, Records& r) { api.API_FileWrite(kSnack, kAuth, 7, 0, sizeof data, data, &r.write); },
      [](CVentrixAPI& api, Records& r) {
        api.API_FileDelete(kSnack, kAuth, 7, name.data(), name.size(), &r.remove);
      },
      [](CVentrixAPI& api, Records& r) { api.API_FileDestroy(kSnack, kAuth, 7, &r.destroy); },
      [](CVentrixAPI& api, Records& r) {
        api.API_RecycleBinSelect(kSnack, kAuth, 59, 0, &r.bin);
        FUZZ_CHECK(r.bin.count >= 0 && static_cast<std::size_t>(r.bin.count) <= kMaxRecycleEntries);
      },
      [](CVentrixAPI& api, Records& r) { api.API_RecycleBinDestroy(kSnack, kAuth, 7, &r.binDestroy); },
      [](CVentrixAPI& api, Records& r) { api.API_RecycleBinEmpty(kSnack, kAuth, &r.binEmpty); },
      [](CVentrixAPI& api, Records& r) { api.API_RecycleBinRecover(kSnack, kAuth, 7, 1, &r.binRecover); },
      [](CVentrixAPI& api, Records& r) { api.API_GetUsedCapa(kSnack, kAuth, &r.used); },
      [](CVentrixAPI& api, Records& r) { api.API_ServiceLogout(kSnack, kAuth, "ticket", &r.logout); },
      [](CVentrixAPI& api, Records& r) {
        api.API_MakeRecoverPath(kSnack, kAuth, name.data(), name.size(), &r.recoverPath);
      },
  };
  return calls;
}

Records* g_records = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static fuzz::ScratchHome home;  // removed at exit
  g_records = new Records;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Call& call = Calls()[data[0] % Calls().size()];

  ScriptedEngine scripted;
  std::thread engine([&scripted, stream = Bytes(data + 1, data + size)] { scripted.Serve(stream); });
  {
    CommandTimings timings;
    timings.replyWait = std::chrono::milliseconds(50);
    timings.connectWait = kPatience;
    timings.enginePort = scripted.Port();
    CVentrixAPI api(nullptr, timings);
    FUZZ_CHECK(api.Start() == 0);
    std::memset(static_cast<void*>(g_records), 0, sizeof *g_records);
    call(api, *g_records);
    api.Stop();
  }
  engine.join();
  return 0;
}
