#include "CCommandHandler.h"

#include <algorithm>
#include <cstring>

#include "ByteCoding.h"
#include "CommandChannel.h"
#include "EngineResult.h"
#include "VentrixAPIResult.h"

namespace ventrix_api {

namespace {
constexpr std::size_t kRetOffset = sizeof(API_PKT);

API_PKT ReadHeader(const unsigned char* packet) { return GetFixed<API_PKT>(packet); }

int32_t ReadRet(const unsigned char* packet) { return GetFixed<int32_t>(packet + kRetOffset); }

void WriteRet(unsigned char* packet, int32_t ret) { std::memcpy(packet + kRetOffset, &ret, sizeof ret); }
}  // namespace

CCommandHandler::CCommandHandler(const CommandTimings& timings, std::function<void()> onEngineStop)
    : m_timings(timings),
      m_replyWaitMs(timings.replyWait.count()),
      m_onEngineStop(std::move(onEngineStop)),
      m_socket(kApiMaxPacket, timings.reconnectPause) {
  m_socket.SetParent(this);
}

CCommandHandler::~CCommandHandler() { Stop(); }

void CCommandHandler::Start() {
  {
    std::lock_guard<std::mutex> lock(m_connectMutex);
    m_connecting = true;
  }
  if (!m_socket.Connect("127.0.0.1", m_timings.enginePort)) OnConnect(-1);
}

void CCommandHandler::WaitForEngineConnect() {
  std::unique_lock<std::mutex> lock(m_connectMutex);
  m_connectCondition.wait_for(lock, m_timings.connectWait, [this] { return !m_connecting; });
}

void CCommandHandler::Stop() { m_socket.Stop(); }

int CCommandHandler::OnConnect(int err) {
  if (err != 0) m_socket.Stop();
  m_status = err == 0 || err == kPortOfAnotherUser ? err : EngineResult::kNotConnected;
  {
    std::lock_guard<std::mutex> lock(m_connectMutex);
    m_connecting = false;
  }
  m_connectCondition.notify_all();
  return err == 0 ? 0 : -1;
}

// Ends a connection; a refused port stays reported as such.
int CCommandHandler::OnClose(int) {
  int connected = 0;
  m_status.compare_exchange_strong(connected, EngineResult::kNotConnected);
  return 0;
}

int CCommandHandler::OnReceive(unsigned char* packet, unsigned int length) {
  std::lock_guard<std::mutex> lock(m_receiveMutex);
  if (m_engineStopped || length < sizeof(API_PKT)) return 0;
  const API_PKT head = ReadHeader(packet);
  if (head.version != kApiVersion) return 1;
  if (head.code != kApiStopNotice) {
    ResponseCommandImmediate(packet, length);
    return 1;
  }
  {
    std::lock_guard<std::mutex> responseLock(m_responseMutex);
    m_engineStopped = true;
  }
  m_responseCondition.notify_all();
  if (m_onEngineStop) m_onEngineStop();
  return 1;
}

void CCommandHandler::ResponseCommandImmediate(const unsigned char* packet, unsigned int length) {
  {
    std::lock_guard<std::mutex> lock(m_responseMutex);
    // A reply whose caller has given up (or an unknown number) finds nothing and is dropped.
    CMD* command = m_pendingMap.Pop(ReadHeader(packet).callbackid);
    if (!command) return;
    std::memcpy(command->response, packet, std::min(length, command->response_size));
    command->response_size = length;
    command->answered = true;
  }
  m_responseCondition.notify_all();
}

int CCommandHandler::API_Request(unsigned char* request, unsigned char* response, uint32_t& responseSize) {
  const API_PKT head = ReadHeader(request);
  CMD command;
  command.command = head.code;
  command.request_size = static_cast<uint32_t>(sizeof(API_PKT)) + head.attrlen;
  command.response_size = responseSize;
  command.request = request;
  command.response = response;
  const int result = SendCommand(command);
  responseSize = command.answered ? command.response_size : 0;
  return result;
}

int CCommandHandler::SendCommand(CMD& command) {
  uint32_t number = 0;
  bool queued = false;
  auto deadline = std::chrono::steady_clock::now();
  {
    // Requests go out in the order their callers come; their replies are awaited side by side.
    std::lock_guard<std::mutex> requestLock(m_requestMutex);
    const int status = m_status;
    if (m_engineStopped || status != 0) {
      command.result = m_engineStopped ? EngineResult::kEngineStopped : status;
      WriteRet(command.response, command.result);
      return command.result;
    }

    number = m_pendingMap.Push(&command);
    API_PKT head = ReadHeader(command.request);
    head.callbackid = number;
    head.SetCheck();
    std::memcpy(command.request, &head, sizeof head);

    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_replyWaitMs + 1);
    queued = m_socket.SendCommand(command.request, command.request_size, kSendTimeoutMs);
  }
  const auto done = [&] { return command.answered || m_engineStopped; };
  // The caller reads its reply off the connection itself; what it leaves (a stop notice, a lost
  // connection) the receive thread handles, and the wait below covers that.
  if (queued) {
    m_socket.ReceiveWhile(
        [&] {
          std::lock_guard<std::mutex> lock(m_responseMutex);
          return !done();
        },
        deadline);
  }
  std::unique_lock<std::mutex> responseLock(m_responseMutex);
  if (queued) m_responseCondition.wait_until(responseLock, deadline, done);
  // The receive thread pops a reply under the response mutex, which is held again here: a reply
  // handled just as the wait ended is used, and one arriving from now on finds no entry.
  if (!command.answered) m_pendingMap.Pop(number);

  if (m_engineStopped) {
    command.result = EngineResult::kEngineStopped;
  } else if (!command.answered) {
    command.result = EngineResult::kNoReply;
  } else {
    return ReadRet(command.response);
  }
  WriteRet(command.response, command.result);
  return command.result;
}

}  // namespace ventrix_api
