/*
 * Opens a listening socket on the first accept request and runs each accept as an asynchronous
 * operation that delivers one peer to the subclass. Completions reach the acceptor through a
 * shared link object, not through a raw pointer to it, so Halt can cut them off while they are
 * still queued. Two locks are involved: a completion holds the link mutex and may then take
 * m_mutex, so Halt never takes them in the opposite order.
 */
#include "CAcceptor.h"

#include <cerrno>
#include <exception>

#include "CIoManager.h"
#include "CSysLog.h"

CAcceptor::CAcceptor(std::string listenAddress) : m_listenAddress(std::move(listenAddress)) {}

CAcceptor::~CAcceptor() { Halt(); }

// The port counts only while nothing is being listened on. Once m_acceptor exists, later calls
// reuse it and ignore the argument, so a subclass may pass 0 when it asks for the next peer.
bool CAcceptor::AcceptPeer(std::shared_ptr<CAsyncTcpSocket> peer, unsigned short port) {
  if (!peer || peer->IsConnected()) {
    CSysLog::Instance()->SysLog(5, "CAcceptor::AcceptPeer Error : Accept Client Error");
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_halting) {
    // An OnAccept that was running while Halt closed the acceptor must not open it again.
    CSysLog::Instance()->SysLog(5, "CAcceptor::AcceptPeer Error : Acceptor Halting..");
    return false;
  }
  if (!m_acceptor && !Listen(port)) return false;
  // One link serves successive accepts until Halt takes it away; the next AcceptPeer then makes a
  // new one, and completions of the old link still find no owner.
  if (!m_link) m_link = std::make_shared<Link>(this);
  m_acceptor->async_accept(peer->GetSocket(), [link = m_link, peer](const boost::system::error_code& error) {
    std::lock_guard<std::recursive_mutex> linkLock(link->mutex);
    if (link->owner) {
      link->owner->Handle_Accept(peer, error);
    } else if (CAsyncTcpSocket::IsAborted(error)) {
      CSysLog::Instance()->SysLog(5, "CAcceptor::Handle_Accept Error 1 : %d", error.value());
    } else {
      CSysLog::Instance()->SysLog(5, "CAcceptor::Handle_Accept Error 3 : Acceptor Stoped..");
    }
  });
  m_halted = false;
  return true;
}

// Called with m_mutex held.
bool CAcceptor::Listen(unsigned short port) {
  boost::system::error_code error;
  const boost::asio::ip::address address = boost::asio::ip::make_address(m_listenAddress, error);
  if (error) {
    CSysLog::Instance()->SysLog(5, "CAcceptor::AcceptPeer : error code => %d", error.value());
    return false;
  }
  m_service = CIoManager::GetInstance()->GetIoServiceEx();
  m_acceptor = std::make_unique<boost::asio::ip::tcp::acceptor>(m_service->get_io_service());
  // Each step is skipped once an earlier one has failed, so error keeps the first failure for the
  // log below.
  m_acceptor->open(boost::asio::ip::tcp::v4(), error);
  if (!error) m_acceptor->bind({address, port}, error);
  if (!error) m_acceptor->listen(kBacklog, error);
  if (error) {
    if (error.value() == EADDRINUSE) {
      CSysLog::Instance()->SysLog(5, "CAcceptor::AcceptPeer : error => Address already in use");
    } else {
      CSysLog::Instance()->SysLog(5, "CAcceptor::AcceptPeer : error code => %d", error.value());
    }
    // The acceptor was built on the service, so it goes before the service is given back.
    m_acceptor.reset();
    m_service->release();
    m_service = nullptr;
    return false;
  }
  CSysLog::Instance()->SysLog(5, "CAcceptor::AcceptPeer : Acceptor Listen..");
  return true;
}

void CAcceptor::Handle_Accept(const std::shared_ptr<CAsyncTcpSocket>& peer,
                              const boost::system::error_code& error) {
  if (CAsyncTcpSocket::IsAborted(error)) {
    CSysLog::Instance()->SysLog(5, "CAcceptor::Handle_Accept Error 1 : %d", error.value());
  } else if (error) {
    CSysLog::Instance()->SysLog(5, "CAcceptor::Handle_Accept Error 2 : %d", error.value());
  } else if (m_halted) {
    CSysLog::Instance()->SysLog(5, "CAcceptor::Handle_Accept Error 3 : Acceptor Stoped..");
  } else if (!peer) {
    CSysLog::Instance()->SysLog(5, "CAcceptor::Handle_Accept Error 4: Peer Socket is NULL");
  } else {
    // The peer still counts as unconnected during OnAccept. If that throws, Handle_Connected is
    // skipped and the peer gets no OnConnect.
    try {
      OnAccept(peer);
      peer->Handle_Connected(error);
    } catch (const std::exception&) {
      CSysLog::Instance()->SysLog(5, "CAcceptor::Handle_Accept Error 5: Error!");
    }
  }
}

void CAcceptor::Halt() {
  std::shared_ptr<Link> link;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_halted = true;
    m_halting = true;
    link.swap(m_link);
    if (m_acceptor) {
      boost::system::error_code error;
      m_acceptor->close(error);
      if (error) {
        CSysLog::Instance()->SysLog(5, "CAcceptor::Halt Error");
      } else {
        m_acceptor.reset();
        m_service->release();
        m_service = nullptr;
      }
    }
  }
  // Waits for a completion that is running now; later ones find no owner.
  if (link) {
    // m_mutex is free by now: a running OnAccept may need it for AcceptPeer, and waiting here
    // while holding it would deadlock. The link mutex is recursive so that OnAccept can call Halt
    // itself.
    std::lock_guard<std::recursive_mutex> linkLock(link->mutex);
    link->owner = nullptr;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_halting = false;
}

unsigned short CAcceptor::GetListenPort() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_acceptor) return 0;
  boost::system::error_code error;
  const boost::asio::ip::tcp::endpoint local = m_acceptor->local_endpoint(error);
  return error ? 0 : local.port();
}
