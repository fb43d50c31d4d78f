// Shared by the tests of the file layer: a data manager that records the events it is given
// and leaves every decision to the test, a command-server stand-in that records the answers,
// and waits bounded by a generous limit (a guard against a hang, not a timing expectation).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "CFileManagerOwner.h"
#include "CUFRServiceSocket.h"
#include "testsupport/IdleFileDataManager.h"

namespace file_test {

using namespace std::chrono_literals;
constexpr auto kPatience = 20s;

struct RecordedEvent {
  unsigned int id = 0;
  int event = 0;
  int error = 0;  // events 2 and 3: the pending entry's error
};

// Records OnRecive. For the file-open server's events it reads the pending entry's error, and
// deletes the entry of a close reply as a data manager must.
class RecordingDataManager : public IdleFileDataManager {
 public:
  explicit RecordingDataManager(CFileManager* fileManager = nullptr) : IdleFileDataManager(fileManager) {}

  void OnRecive(unsigned int id, int event) override {
    RecordedEvent recorded{id, event, 0};
    if (event == kEventFileOpenReply || event == kEventFileCloseReply) {
      CPendingList& pending = CUFRServiceSocket::Instance()->GetPendingList();
      CALLBACK_DATA* entry = nullptr;
      if (pending.Select(id, entry) == 0) recorded.error = entry->error;
      if (event == kEventFileCloseReply) pending.Delete(id);
    }
    std::lock_guard lock(m_mutex);
    m_events.push_back(recorded);
    m_changed.notify_all();
  }

  // The first recorded event of that kind not yet taken; event 0 when none came in time.
  RecordedEvent Take(int event) {
    std::unique_lock lock(m_mutex);
    RecordedEvent found;
    m_changed.wait_for(lock, kPatience, [&] {
      for (auto it = m_events.begin(); it != m_events.end(); ++it) {
        if (it->event != event) continue;
        found = *it;
        m_events.erase(it);
        return true;
      }
      return false;
    });
    return found;
  }
  int Count(int event) {
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const RecordedEvent& recorded : m_events) count += recorded.event == event;
    return count;
  }

  // Marks the manager as closing its file, as FileClose does.
  void MarkStopped() { SetStopped(); }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<RecordedEvent> m_events;
};

struct Answer {
  int ret = 0;
  std::vector<unsigned char> data;
  unsigned long long size = 0;
};

// Stands in for the command server.
class RecordingOwner : public CFileManagerOwner {
 public:
  int FileMangerResponse(unsigned int key, int ret, const unsigned char* data,
                         unsigned long long size) override {
    std::lock_guard lock(m_mutex);
    Answer answer{ret, {}, size};
    if (data) answer.data.assign(data, data + size);
    m_answers[key].push_back(answer);
    return 0;
  }
  void UpdateLocalDBFileSize(unsigned long long, unsigned long long) override {}
  void UpdateUpOkFlag(unsigned long long userFileNo, unsigned int flag) override {
    std::lock_guard lock(m_mutex);
    m_flags[userFileNo] = flag;
  }

  // The answers given to a call, in order.
  std::vector<Answer> Answers(unsigned int callId) {
    std::lock_guard lock(m_mutex);
    return m_answers[callId];
  }
  std::map<unsigned long long, unsigned int> Flags() {
    std::lock_guard lock(m_mutex);
    return m_flags;
  }

 private:
  std::mutex m_mutex;
  std::map<unsigned int, std::vector<Answer>> m_answers;
  std::map<unsigned long long, unsigned int> m_flags;
};

}  // namespace file_test
