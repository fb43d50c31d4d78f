#include "IO_SERVICE_EX.h"

IO_SERVICE_EX::IO_SERVICE_EX()
    : m_service(std::make_unique<boost::asio::io_context>()),
      m_work(boost::asio::make_work_guard(*m_service)) {}

// Handlers destroyed with the service may release the last reference to a socket, whose
// destructor calls release(): the count must still exist then, so the service goes first.
IO_SERVICE_EX::~IO_SERVICE_EX() {
  m_work.reset();
  m_service.reset();
}
