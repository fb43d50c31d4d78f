// The identifiers of the reverse connections an open file expects from peers, shared by the
// file's data manager (which adds them) and its data sockets (which look them up and remove
// them). Thread-safe.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

class CReverseIdList {
 public:
  void Add(int id) {
    std::lock_guard lock(m_mutex);
    m_ids.push_back(id);
  }
  bool Contains(int id) const {
    std::lock_guard lock(m_mutex);
    return std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end();
  }
  // Removes the first occurrence only.
  void EraseFirst(int id) {
    std::lock_guard lock(m_mutex);
    auto it = std::find(m_ids.begin(), m_ids.end(), id);
    if (it != m_ids.end()) m_ids.erase(it);
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_ids.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<int> m_ids;
};
