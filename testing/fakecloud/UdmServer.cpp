#include "UdmServer.h"

#include <utility>  // Boost 1.74's Asio needs std::exchange declared first

#include <boost/asio.hpp>

#include <future>
#include <set>

namespace fakecloud {

namespace asio = boost::asio;
using asio::ip::tcp;

struct UdmServer::Io {
  asio::io_context context;
  asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
  tcp::acceptor acceptor{context};
  std::set<std::shared_ptr<Session>> sessions;  // touched on the I/O thread only
};

// One client connection: read a frame, answer it, read the next.
class UdmServer::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(UdmServer& server, tcp::socket socket) : server_(server), socket_(std::move(socket)) {}

  void Start() { ReadHeader(); }
  void Close() {
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    server_.io_->sessions.erase(shared_from_this());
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
    if (header.length > udm::kMaxBody) return Close();
    frame_.resize(udm::kHeaderSize + header.length);
    asio::async_read(socket_, asio::buffer(frame_.data() + udm::kHeaderSize, header.length),
                     [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                       if (error) return self->Close();
                       self->Respond();
                     });
  }

  void Respond() {
    bool drop = false;
    std::optional<std::vector<uint8_t>> reply = server_.Answer(frame_, drop);
    if (drop) return Close();
    if (!reply) return ReadHeader();
    reply_ = std::move(*reply);
    asio::async_write(socket_, asio::buffer(reply_),
                      [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                        if (error) return self->Close();
                        self->ReadHeader();
                      });
  }

  UdmServer& server_;
  tcp::socket socket_;
  std::vector<uint8_t> frame_;
  std::vector<uint8_t> reply_;
};

UdmServer::UdmServer(AccountModel& model) : model_(model), handler_(model) {}

UdmServer::~UdmServer() { Stop(); }

bool UdmServer::Start(uint16_t port) {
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

void UdmServer::Stop() {
  if (!io_) return;
  asio::post(io_->context, [this] {
    boost::system::error_code ignored;
    io_->acceptor.close(ignored);
    for (auto session : std::set<std::shared_ptr<Session>>(io_->sessions)) session->Close();
    io_->work.reset();
  });
  thread_.join();
  io_.reset();
}

void UdmServer::Accept() {
  io_->acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
    if (error) return;  // the listener was closed
    auto session = std::make_shared<Session>(*this, std::move(socket));
    io_->sessions.insert(session);
    session->Start();
    Accept();
  });
}

void UdmServer::DropConnections() {
  if (!io_) return;
  std::promise<void> done;
  asio::post(io_->context, [this, &done] {
    for (auto session : std::set<std::shared_ptr<Session>>(io_->sessions)) session->Close();
    done.set_value();
  });
  done.get_future().wait();
}

void UdmServer::FailNext(uint16_t code, UdmFault fault, int times) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < times; ++i) faults_[code].push_back(fault);
}

void UdmServer::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<UdmFault> UdmServer::TakeFault(uint16_t code) {
  std::lock_guard lock(mutex_);
  auto it = faults_.find(code);
  if (it == faults_.end() || it->second.empty()) return std::nullopt;
  UdmFault fault = it->second.front();
  it->second.pop_front();
  return fault;
}

namespace {

// Spoils a reply the way the fault asks.
void Distort(const UdmFault& fault, uint16_t requestCode, std::vector<uint8_t>& reply) {
  WireWriter edit;
  edit.bytes() = reply;
  udm::Header header = udm::ReadHeader(reply.data());
  switch (fault.kind) {
    case UdmFault::Kind::BadCheck:
      header.check = ~header.ExpectedCheck();
      break;
    case UdmFault::Kind::ZeroKey:
      header.key = 0;
      header.check = header.ExpectedCheck();
      break;
    case UdmFault::Kind::WrongCode:
      header.code = static_cast<uint16_t>(header.code + 1);
      header.check = header.ExpectedCheck();
      break;
    case UdmFault::Kind::Malformed:
      if (requestCode == udm::kSelect || requestCode == udm::kBinSelect) {
        edit.I32(20, WireReader(reply).I32(20) + 1);
      } else {
        edit.bytes().resize(udm::kHeaderSize + 4);
        header.length = 4;
      }
      header.check = header.ExpectedCheck();
      break;
    default:
      return;
  }
  udm::WriteHeader(edit, header);
  reply = std::move(edit.bytes());
}

}  // namespace

std::optional<std::vector<uint8_t>> UdmServer::Answer(const std::vector<uint8_t>& frame, bool& drop) {
  udm::Header header = udm::ReadHeader(frame.data());
  std::optional<UdmFault> fault = TakeFault(header.code);
  if (fault && fault->kind == UdmFault::Kind::Pass) fault.reset();
  UdmOutcome outcome;
  if (!fault || fault->kind != UdmFault::Kind::Silence) {
    outcome = fault && fault->kind == UdmFault::Kind::Result
                  ? UdmOutcome{UdmHandler::BareReply(header.code, header.key, fault->result), fault->result}
                  : handler_.Handle(frame);
  }
  if (fault && fault->kind == UdmFault::Kind::Drop) {
    drop = true;
    outcome = {};
  }
  if (fault && outcome.reply) Distort(*fault, header.code, *outcome.reply);
  {
    std::lock_guard lock(mutex_);
    log_.push_back({header, frame, outcome.result});
  }
  logged_.notify_all();
  return std::move(outcome.reply);
}

std::vector<LoggedRequest> UdmServer::Requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::size_t UdmServer::CountOf(uint16_t code) const {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const LoggedRequest& request : log_) count += request.header.code == code;
  return count;
}

void UdmServer::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

bool UdmServer::WaitForRequests(uint16_t code, std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return logged_.wait_for(lock, timeout, [&] {
    std::size_t seen = 0;
    for (const LoggedRequest& request : log_) seen += request.header.code == code;
    return seen >= count;
  });
}

}  // namespace fakecloud
