/*
 * Runs an accept loop and a chain of asynchronous reads, timers and writes per connection, all on
 * one I/O thread. A session reads a header, then its body, and passes the frame to
 * FrameServer::Respond, which takes a queued fault, calls the subclass, alters the reply and logs
 * the request. The session then carries out the resulting Answer and reads the next header.
 * Sessions and the throttled link's clock belong to the I/O thread and need no lock; faults, log
 * and observer are shared with callers under mutex_.
 */
#include "FrameServer.h"

#include <utility>  // Boost 1.74's Asio needs std::exchange declared first

#include <boost/asio.hpp>

#include <algorithm>
#include <future>
#include <set>

namespace fakecloud {

namespace asio = boost::asio;
using asio::ip::tcp;

// Exists from a successful Start until Stop has joined the thread. The context comes first so that
// it is destroyed after the acceptor and sessions that use it.
struct FrameServer::Io {
  asio::io_context context;
  // Keeps run() from returning while no operation is pending; Stop releases it.
  asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
  tcp::acceptor acceptor{context};
  std::set<std::shared_ptr<Session>> sessions;  // touched on the I/O thread only
  uint64_t nextSession = 1;
  std::chrono::steady_clock::time_point linkFreeAt;  // the throttled link's; I/O thread only
};

namespace {
// A throttled request is read in pieces this large, so that connections sharing the link take
// turns within a request.
constexpr std::size_t kThrottledPiece = 2048;
}  // namespace

// One client connection: read a frame, answer it (perhaps late, perhaps cut), read the next.
class FrameServer::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(FrameServer& server, tcp::socket socket, uint64_t id)
      : server_(server), socket_(std::move(socket)), timer_(socket_.get_executor()), id_(id) {}

  void Start() { ReadHeader(); }
  // May be reached again when a cancelled read or write reports its error, so closed_ makes later
  // calls do nothing and OnSessionEnd is called once per session. Erasing drops the set's
  // reference; the caller must hold another for the rest of this method.
  void Close() {
    if (closed_) return;
    closed_ = true;
    boost::system::error_code ignored;
    timer_.cancel(ignored);
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    server_.io_->sessions.erase(shared_from_this());
    server_.OnSessionEnd(id_);
  }

 private:
  void ReadHeader() {
    frame_.assign(udm::kHeaderSize, 0);
    asio::async_read(socket_, asio::buffer(frame_),
                     [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                       if (error) return self->Close();
                       self->ReadBody();
                     });
  }

  void ReadBody() {
    udm::Header header = udm::ReadHeader(frame_.data());
    // Checked before the resize, so a header's length field cannot make the buffer grow past the
    // limit. Such a request is neither answered nor logged.
    if (header.length > server_.maxBody_) return Close();
    frame_.resize(udm::kHeaderSize + header.length);
    ReadBodyFrom(udm::kHeaderSize);
  }

  void ReadBodyFrom(std::size_t at) {
    // Also true at once for a frame without a body.
    if (at == frame_.size()) return Respond();
    std::size_t piece = frame_.size() - at;
    // A throttled body of 5000 bytes is read as 2048, 2048 and 904.
    if (server_.throttle_ != 0) piece = std::min(piece, kThrottledPiece);
    asio::async_read(
        socket_, asio::buffer(frame_.data() + at, piece),
        [self = shared_from_this(), next = at + piece](boost::system::error_code error, std::size_t read) {
          if (error) return self->Close();
          const auto carried = self->server_.CarryOnLink(read);
          if (!carried) return self->ReadBodyFrom(next);
          // The bytes are already here; waiting until the link would have delivered them holds
          // back the next piece, or the answer after the last one.
          self->timer_.expires_at(*carried);
          self->timer_.async_wait([self, next](boost::system::error_code error) {
            if (!error) self->ReadBodyFrom(next);
          });
        });
  }

  void Respond() {
    Answer answer = server_.Respond(id_, frame_);
    if (answer.drop) return Close();
    // Without a reply the connection stays open and goes on to its next request, so the client
    // sees only silence.
    if (!answer.reply) return ReadHeader();
    // Kept in a member because the buffer must outlive the asynchronous write.
    reply_ = std::move(*answer.reply);
    if (answer.cut) reply_.resize(reply_.size() / 2);
    if (answer.delay.count() == 0) return Write(answer.cut);
    timer_.expires_after(answer.delay);
    timer_.async_wait([self = shared_from_this(), cut = answer.cut](boost::system::error_code error) {
      if (!error) self->Write(cut);
    });
  }

  void Write(bool thenClose) {
    // The next header is read only after the write completes, so a connection handles one request
    // at a time and reply_ is not overwritten while in use.
    asio::async_write(socket_, asio::buffer(reply_),
                      [self = shared_from_this(), thenClose](boost::system::error_code error, std::size_t) {
                        if (error || thenClose) return self->Close();
                        self->ReadHeader();
                      });
  }

  FrameServer& server_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  const uint64_t id_;
  bool closed_ = false;
  std::vector<uint8_t> frame_;
  std::vector<uint8_t> reply_;
};

FrameServer::FrameServer(uint32_t maxBody) : maxBody_(maxBody) {}

// Defined here, where Io is a complete type, as its unique_ptr needs. The thread must have been
// joined by then: destroying a joinable std::thread ends the process.
FrameServer::~FrameServer() = default;

// Calling it while running returns true and ignores the port. Binding happens before the thread
// starts, so a failure is reported directly and Port() is valid on return.
bool FrameServer::Start(uint16_t port) {
  if (io_) return true;
  io_ = std::make_unique<Io>();
  boost::system::error_code error;
  tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  io_->acceptor.open(endpoint.protocol(), error);
  if (!error) io_->acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) io_->acceptor.bind(endpoint, error);
  if (!error) io_->acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    io_.reset();
    return false;
  }
  port_ = io_->acceptor.local_endpoint().port();
  Accept();
  thread_ = std::thread([this] { io_->context.run(); });
  return true;
}

// The closing is posted because sessions belong to the I/O thread; run() returns once the guard is
// gone and the cancelled operations have finished. Must not be called on the I/O thread, which
// cannot join itself.
void FrameServer::Stop() {
  if (!io_) return;
  asio::post(io_->context, [this] {
    boost::system::error_code ignored;
    io_->acceptor.close(ignored);
    // Walks a copy, since Close erases from the original set; the copy also keeps each session
    // alive meanwhile.
    for (auto session : std::set<std::shared_ptr<Session>>(io_->sessions)) session->Close();
    io_->work.reset();
  });
  thread_.join();
  io_.reset();
}

void FrameServer::Accept() {
  io_->acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
    if (error) return;  // the listener was closed
    // A reply goes out in several writes: its tail must not wait for the acknowledgement of its
    // head (Nagle), which a client with several requests on the wire would only send late.
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto session = std::make_shared<Session>(*this, std::move(socket), io_->nextSession++);
    io_->sessions.insert(session);
    session->Start();
    Accept();
  });
}

// Returns only after the sessions are closed. Calling it from Handle, OnSessionEnd or an observer
// would wait forever for the thread it runs on.
void FrameServer::DropConnections() {
  if (!io_) return;
  std::promise<void> done;
  asio::post(io_->context, [this, &done] {
    for (auto session : std::set<std::shared_ptr<Session>>(io_->sessions)) session->Close();
    done.set_value();
  });
  done.get_future().wait();
}

void FrameServer::ThrottleRequests(uint32_t bytesPerSecond) { throttle_ = bytesPerSecond; }

std::optional<std::chrono::steady_clock::time_point> FrameServer::CarryOnLink(std::size_t bytes) {
  // Read once, so that a change from another thread cannot turn the divisor into zero after the
  // check.
  const uint32_t rate = throttle_;
  if (rate == 0) return std::nullopt;
  const auto now = std::chrono::steady_clock::now();
  // Idle time earns no credit, hence the max with now. At 1000 bytes per second, 2048 bytes on an
  // idle link end 2.048 s from now; another 2048 arriving at that same moment end at 4.096 s.
  io_->linkFreeAt =
      std::max(io_->linkFreeAt, now) + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                           std::chrono::duration<double>(double(bytes) / rate));
  return io_->linkFreeAt;
}

void FrameServer::FailNext(uint16_t code, ServerFault fault, int times) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < times; ++i) faults_[code].push_back(fault);
}

void FrameServer::KeepRequestBytes(bool keep) {
  std::lock_guard lock(mutex_);
  keepRequestBytes_ = keep;
}

void FrameServer::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

// Uses up the oldest fault for the code, Pass included: with Pass then Drop queued, the first
// request is answered and the second loses its connection.
std::optional<ServerFault> FrameServer::TakeFault(uint16_t code) {
  std::lock_guard lock(mutex_);
  auto it = faults_.find(code);
  if (it == faults_.end() || it->second.empty()) return std::nullopt;
  ServerFault fault = it->second.front();
  it->second.pop_front();
  return fault;
}

// The buffer holds the header and the 4-byte result; a request code of 0x0012 is answered as
// 0x1012.
WireWriter FrameServer::StartReply(uint16_t version, uint16_t requestCode, uint32_t key, int32_t result) {
  WireWriter reply(udm::kHeaderSize + 4);
  reply.U16(0, version);
  reply.U16(2, static_cast<uint16_t>(requestCode + 0x1000));
  reply.U32(4, key);
  reply.I32(16, result);
  return reply;
}

namespace {

// Gives a reply the wrong code or key the fault asks for, with a check that matches.
void Reheader(const ServerFault& fault, std::vector<uint8_t>& reply) {
  WireWriter edit;
  edit.bytes() = std::move(reply);
  udm::Header header = udm::ReadHeader(edit.bytes().data());
  if (fault.kind == ServerFault::Kind::WrongCode) header.code = static_cast<uint16_t>(header.code + 1);
  if (fault.kind == ServerFault::Kind::ZeroKey) header.key = 0;
  // Computed after the edit, so the client meets the wrong code or key rather than a bad check.
  header.check = header.ExpectedCheck();
  udm::WriteHeader(edit, header);
  reply = std::move(edit.bytes());
}

}  // namespace

FrameServer::Answer FrameServer::Respond(uint64_t session, const std::vector<uint8_t>& frame) {
  using Kind = ServerFault::Kind;
  const udm::Header header = udm::ReadHeader(frame.data());
  std::optional<ServerFault> fault = TakeFault(header.code);
  if (fault && fault->kind == Kind::Pass) fault.reset();

  Answer answer;
  UdmOutcome outcome;
  // Silence and Drop skip the subclass, so the request has no effect on its state.
  if (!fault || (fault->kind != Kind::Silence && fault->kind != Kind::Drop)) {
    const bool bare = fault && (fault->kind == Kind::Result || fault->kind == Kind::Applied);
    // Result skips Handle too; Applied runs it for its effects, and the next line replaces its
    // outcome.
    if (!bare || fault->kind == Kind::Applied) outcome = Handle(session, frame);
    if (bare) outcome = UdmOutcome{BareReply(header.code, header.key, fault->result), fault->result};
  }
  if (fault && outcome.reply) {
    std::vector<uint8_t>& reply = *outcome.reply;
    switch (fault->kind) {
      case Kind::BadCheck:
        // Flipping all bits of one check byte always changes the value.
        reply[12] ^= 0xFF;
        break;
      case Kind::WrongCode:
      case Kind::ZeroKey:
        Reheader(*fault, reply);
        break;
      case Kind::Delay:
        answer.delay = fault->delay;
        break;
      case Kind::CutReply:
        answer.cut = true;
        break;
      default:
        // Result and Applied also arrive here with their bare reply, so a Distort override must
        // leave kinds it does not handle alone.
        Distort(*fault, header.code, reply);
        break;
    }
  }
  answer.drop = fault && fault->kind == Kind::Drop;
  answer.reply = std::move(outcome.reply);
  std::function<void(const LoggedFrame&)> observer;
  std::optional<LoggedFrame> observed;
  {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> logged =
        keepRequestBytes_ ? frame : std::vector<uint8_t>(frame.begin(), frame.begin() + udm::kHeaderSize);
    // Logged before the session sends anything, so a client holding its reply can already find the
    // request in the log.
    log_.push_back({header, std::move(logged), answer.reply ? outcome.result : kNoReply});
    if ((observer = observer_)) observed = log_.back();
  }
  logged_.notify_all();
  // Called on copies after the lock is released, so an observer may itself use Requests or CountOf
  // without deadlock.
  if (observer) observer(*observed);
  return answer;
}

void FrameServer::OnRequest(std::function<void(const LoggedFrame&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

std::vector<LoggedFrame> FrameServer::Requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::size_t FrameServer::CountOf(uint16_t code) const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const LoggedFrame& request : log_) count += request.header.code == code;
  return count;
}

void FrameServer::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

// Counts the whole log, so requests logged before the call count too, but not those removed by
// ClearLog.
bool FrameServer::WaitForRequests(uint16_t code, std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return logged_.wait_for(lock, timeout, [&] {
    std::size_t seen = 0;
    for (const LoggedFrame& request : log_) seen += request.header.code == code;
    return seen >= count;
  });
}

}  // namespace fakecloud
