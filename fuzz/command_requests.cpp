// Fuzz target: the command server reading a client's requests: the framing of the byte stream,
// each request's length for its code, its trace line, the checks of its code in their order, the
// hand-over to the metadata client or the file layer, and the replies it sends.
//
// Two command servers run as in the engine, on their own threads: one negotiated with the fake
// service in this process, one never negotiated (which takes a negotiation's snack as it comes).
// The first input byte picks the server (even: the negotiated one); the rest is what the client
// sends. Each run hands the server one end of a local socket pair as a new client, writes the
// input into the other end, closes it for writing and reads the replies until the server closes
// the connection. For the negotiated server, a whole request whose snack field is empty gets the
// session's snack, so that mutated requests reach the checks after the snack's.
//
// Every reply must be a whole reply packet carrying the number of a request sent on this
// connection (or be the stop notice).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ApiPacket.h"
#include "CCmdSocket.h"
#include "CMD5.h"
#include "EngineStop.h"
#include "FakeCloud.h"
#include "FuzzCheck.h"
#include "ScratchHome.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char* kTicket = "TK-fuzz";
constexpr auto kPatience = std::chrono::seconds(20);  // a guard against a hang

struct Servers {
  fuzz::ScratchHome home;
  fakecloud::FakeCloud cloud;
  std::unique_ptr<CCmdSocket> session = std::make_unique<CCmdSocket>();
  std::unique_ptr<CCmdSocket> fresh = std::make_unique<CCmdSocket>();
  std::string snack;
  std::string serverInfo;
};
// Lives until the last input has run; the engine's and the fake service's threads use it.
Servers* g_servers = nullptr;

// The client's end of a new connection to the server.
class ClientEnd {
 public:
  explicit ClientEnd(CCmdSocket& server) {
    int fds[2];
    FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
    m_fd = fds[0];
    FUZZ_CHECK(fcntl(m_fd, F_SETFL, O_NONBLOCK) == 0);
    server.InsertClientSocket(fds[1]);
  }
  ~ClientEnd() { close(m_fd); }
  ClientEnd(const ClientEnd&) = delete;
  ClientEnd& operator=(const ClientEnd&) = delete;

  // Writes the bytes, then ends the sending side; reads until the server closes the connection
  // (or, with untilOnePacket, until one whole packet came). Returns what was read.
  Bytes Exchange(const Bytes& out, bool untilOnePacket) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::size_t written = 0;
    bool shut = false;
    Bytes in;
    for (;;) {
      if (written == out.size() && !shut && !untilOnePacket) {
        FUZZ_CHECK(shutdown(m_fd, SHUT_WR) == 0);
        shut = true;
      }
      if (untilOnePacket && WholePacketIn(in)) return in;
      FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
      pollfd wait{m_fd, static_cast<short>(POLLIN | (written < out.size() ? POLLOUT : 0)), 0};
      if (poll(&wait, 1, 100) <= 0) continue;
      if (wait.revents & POLLOUT) {
        const ssize_t count = send(m_fd, out.data() + written, out.size() - written, MSG_NOSIGNAL);
        if (count > 0) written += static_cast<std::size_t>(count);
        if (count < 0 && errno != EAGAIN) written = out.size();  // the server closed early
      }
      if (wait.revents & (POLLIN | POLLHUP | POLLERR)) {
        uint8_t buffer[4096];
        const ssize_t count = recv(m_fd, buffer, sizeof buffer, 0);
        if (count == 0 || (count < 0 && errno != EAGAIN)) return in;
        if (count > 0) in.insert(in.end(), buffer, buffer + count);
      }
    }
  }

 private:
  static bool WholePacketIn(const Bytes& in) {
    if (in.size() < sizeof(API_PKT)) return false;
    API_PKT head;
    std::memcpy(&head, in.data(), sizeof head);
    return in.size() >= sizeof head + head.attrlen;
  }

  int m_fd = -1;
};

template <typename Visit>
void ForEachWholePacket(const uint8_t* data, std::size_t size, Visit visit) {
  for (std::size_t offset = 0; size - offset >= sizeof(API_PKT);) {
    API_PKT head;
    std::memcpy(&head, data + offset, sizeof head);
    if (head.attrlen > size - offset - sizeof head) return;
    visit(head, offset);
    offset += sizeof head + head.attrlen;
  }
}

// A negotiation request signed as the client API library signs it.
Bytes Negotiation(const std::string& snack, uint32_t accountCode, const std::string& serverInfo) {
  API_PKT_NEGOTI_REQ request{};
  request.head.SetRequest(API_NEGOTI_REQ, 1, sizeof request - sizeof(API_PKT));
  const std::string text = snack + std::to_string(static_cast<int32_t>(accountCode)) + kTicket + serverInfo;
  char signature[CMD5::kHexDigestSize];
  CMD5().Encrypt(text.c_str(), signature);
  request.auth.SetData(snack.c_str(), signature);
  PutText(request.ticket, kTicket);
  PutText(request.server_info, serverInfo.c_str());
  const auto* bytes = reinterpret_cast<const uint8_t*>(&request);
  return Bytes(bytes, bytes + sizeof request);
}

void Negotiate(Servers& servers) {
  ClientEnd client(*servers.session);
  const Bytes reply = client.Exchange(
      Negotiation(servers.snack, servers.cloud.Model().AccountCode(), servers.serverInfo), true);
  API_PKT_NEGOTI_RES result{};
  FUZZ_CHECK(reply.size() >= sizeof result);
  std::memcpy(&result, reply.data(), sizeof result);
  FUZZ_CHECK(result.ret == 0);
}

}  // namespace

// Stops the command servers in the engine's order, then the fake service, so that no thread of
// theirs still runs when the process's static objects (the engine's log among them) are
// destroyed. The replay calls it after the last input; a libFuzzer run, which ends through exit,
// has it called there.
extern "C" void FuzzTargetFinish() {
  if (!g_servers) return;
  std::vector<std::unique_ptr<CCmdSocket>> servers;
  servers.push_back(std::move(g_servers->session));
  servers.push_back(std::move(g_servers->fresh));
  StopEngine(std::move(servers));
  delete g_servers;
  g_servers = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_servers = new Servers;
  std::atexit(FuzzTargetFinish);
  Servers& servers = *g_servers;
  FUZZ_CHECK(servers.cloud.Start());
  servers.cloud.Model().AddTicket(kTicket);
  servers.snack = servers.cloud.Model().IssueSnack();
  servers.serverInfo = "127.0.0.1|" + std::to_string(servers.cloud.Ufr().Port()) + "|127.0.0.1|" +
                       std::to_string(servers.cloud.Udm().Port());
  FUZZ_CHECK(servers.session->CreateRecvThread(nullptr) == 0);
  FUZZ_CHECK(servers.fresh->CreateRecvThread(nullptr) == 0);
  Negotiate(servers);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Servers& servers = *g_servers;
  // The fake servers log every request for tests; a fuzzing run of millions would only grow it.
  servers.cloud.Udm().ClearLog();
  servers.cloud.Ufr().ClearLog();
  servers.cloud.Storage().ClearLog();
  const bool negotiated = data[0] % 2 == 0;
  // A logout the fuzzer got right ends the session: the next runs start a new one.
  if (negotiated && !servers.session->IsNegotiated()) Negotiate(servers);

  Bytes stream(data + 1, data + size);
  std::set<uint32_t> sent;
  ForEachWholePacket(stream.data(), stream.size(), [&](const API_PKT& head, std::size_t offset) {
    sent.insert(head.callbackid);
    API_PKT_AUTH auth;
    if (!negotiated || head.attrlen < sizeof auth) return;
    std::memcpy(&auth, stream.data() + offset + sizeof head, sizeof auth);
    if (auth.snack[0] != 0) return;
    PutText(auth.snack, servers.snack.c_str());
    std::memcpy(stream.data() + offset + sizeof head, &auth, sizeof auth);
  });

  ClientEnd client(negotiated ? *servers.session : *servers.fresh);
  const Bytes replies = client.Exchange(stream, false);

  std::size_t whole = 0;
  ForEachWholePacket(replies.data(), replies.size(), [&](const API_PKT& head, std::size_t offset) {
    FUZZ_CHECK(head.version == kApiVersion);
    FUZZ_CHECK(head.code >= API_NEGOTI_RES && head.code <= kApiStopNotice);
    FUZZ_CHECK(head.code == kApiStopNotice || sent.count(head.callbackid) == 1);
    whole = offset + sizeof head + head.attrlen;
  });
  FUZZ_CHECK(whole == replies.size());
  return 0;
}
