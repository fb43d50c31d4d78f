// The engine's asynchronous I/O service together with a work guard, which keeps the service's
// run loop from returning while nothing is pending, and the number of sockets and acceptors
// attached to it.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

class IO_SERVICE_EX {
 public:
  IO_SERVICE_EX();
  // Releases the work guard, then destroys the service with any handlers still pending (which
  // lets go of the sockets those handlers hold).
  ~IO_SERVICE_EX();
  IO_SERVICE_EX(const IO_SERVICE_EX&) = delete;
  IO_SERVICE_EX& operator=(const IO_SERVICE_EX&) = delete;

  boost::asio::io_context& get_io_service() { return *m_service; }
  void acquire() { ++m_useCount; }
  void release() { --m_useCount; }
  int use_count() const { return m_useCount; }
  // The less used service first.
  bool operator<(const IO_SERVICE_EX& other) const { return m_useCount < other.m_useCount; }

 private:
  std::atomic<int> m_useCount{0};
  std::unique_ptr<boost::asio::io_context> m_service;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_work;
};
