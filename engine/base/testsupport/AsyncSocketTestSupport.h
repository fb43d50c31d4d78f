// Test helpers for the asynchronous sockets: a socket that records its callbacks, and a fixture
// that logs at DEBUG level to a private file (so that a test can count the log lines of
// attempts) and takes the I/O manager down after each test.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>

#include "CAsyncTcpSocket.h"
#include "CIoManager.h"
#include "CSysLog.h"
#include "TestEnvironment.h"
#include "testsupport/LoopbackListener.h"

namespace kc::testing {

// What a socket reported, kept apart from the socket so that it can be read after the socket
// is gone.
class SocketEvents {
 public:
  void Connected(const boost::system::error_code& error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connects.push_back(error);
  }
  void Closed() { Count(m_closes); }
  void Header() { Count(m_headers); }
  void Body() { Count(m_bodies); }
  void Sent(const boost::system::error_code& error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sends.push_back(error);
  }

  std::vector<boost::system::error_code> Connects() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connects;
  }
  std::vector<boost::system::error_code> Sends() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sends;
  }
  int Closes() { return Read(m_closes); }
  int Headers() { return Read(m_headers); }
  int Bodies() { return Read(m_bodies); }

 private:
  void Count(int& counter) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++counter;
  }
  int Read(const int& counter) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return counter;
  }

  std::mutex m_mutex;
  std::vector<boost::system::error_code> m_connects;
  std::vector<boost::system::error_code> m_sends;
  int m_closes = 0;
  int m_headers = 0;
  int m_bodies = 0;
};

class RecordingSocket : public CAsyncTcpSocket {
 public:
  explicit RecordingSocket(std::shared_ptr<SocketEvents> events = std::make_shared<SocketEvents>())
      : m_events(std::move(events)) {}

  void OnConnect(const boost::system::error_code& error) override { m_events->Connected(error); }
  void OnClose() override { m_events->Closed(); }
  void OnReceiveHeader() override { m_events->Header(); }
  void OnReceiveBody() override { m_events->Body(); }
  void OnSend(const boost::system::error_code& error) override { m_events->Sent(error); }

  SocketEvents& events() { return *m_events; }

 private:
  std::shared_ptr<SocketEvents> m_events;
};

class AsyncSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CSysLog::ResetInstance();
    ASSERT_EQ(CSysLog::Instance()->Init(5, 0, m_logPath.c_str(), 1), 1);
  }
  void TearDown() override {
    CIoManager::StopService();
    CIoManager::ResetManager();
    CSysLog::ResetInstance();
  }

  // Lines of the log that contain text.
  int CountLogLines(const std::string& text) {
    std::ifstream log(m_logPath);
    int count = 0;
    for (std::string line; std::getline(log, line);) count += line.find(text) != std::string::npos;
    return count;
  }

  // Returns once every completion already queued on the I/O thread has run.
  static void DrainIoThread() {
    IO_SERVICE_EX* service = CIoManager::GetInstance()->GetIoServiceEx();
    std::promise<void> done;
    boost::asio::post(service->get_io_service(), [&done] { done.set_value(); });
    service->release();
    ASSERT_EQ(done.get_future().wait_for(kWaitLimit), std::future_status::ready);
  }

  TempDir m_dir;
  std::string m_logPath = (m_dir / "ANALYSIS" / "_TEST_ANALYSIS.0").string();
};

}  // namespace kc::testing
