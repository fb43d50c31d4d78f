// The listing cache's containers: a table from file number to entry, and an index from parent
// number to file numbers that keeps the insertion order of equal keys (the listing order). Keys
// are taken by value, as callers pass fields of packed records. Every operation holds the
// container's own mutex.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

using z_st_LDB_FileInfoKey = uint64_t;          // file number
using z_st_LDB_FileInfoIX_PFNO = uint64_t;      // parent folder number
using z_st_LDB_FileInfoIX_PFNO_Del = uint64_t;  // always 0: one list for the recycle bin

template <typename Key, typename Value>
class CLocalDBTableT {
 public:
  static constexpr int kReplaced = 200;

  // 0 when the key was new, kReplaced when an entry was overwritten.
  int Insert(Key key, const Value& value) {
    std::lock_guard lock(m_mutex);
    auto [it, added] = m_map.insert_or_assign(key, value);
    return added ? 0 : kReplaced;
  }
  int Select(Key key, Value& out) const {
    std::lock_guard lock(m_mutex);
    auto it = m_map.find(key);
    if (it == m_map.end()) return -1;
    out = it->second;
    return 0;
  }
  int Update(Key key, const Value& value) {
    std::lock_guard lock(m_mutex);
    auto it = m_map.find(key);
    if (it == m_map.end()) return -1;
    it->second = value;
    return 0;
  }
  // Copies the entry out (when out is given) and removes it.
  int Delete(Key key, Value* out = nullptr) {
    std::lock_guard lock(m_mutex);
    auto it = m_map.find(key);
    if (it == m_map.end()) return -1;
    if (out) *out = it->second;
    m_map.erase(it);
    return 0;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_map.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::map<Key, Value> m_map;
};

template <typename Key>
class CLocalDBIndexT {
 public:
  // Appends the key's file numbers, in insertion order.
  void Select(Key key, std::vector<uint64_t>& out) const {
    std::lock_guard lock(m_mutex);
    auto [first, last] = m_map.equal_range(key);
    for (auto it = first; it != last; ++it) out.push_back(it->second);
  }
  bool Has(Key key) const {
    std::lock_guard lock(m_mutex);
    return m_map.count(key) > 0;
  }
  bool Contains(Key key, uint64_t fileNo) const {
    std::lock_guard lock(m_mutex);
    auto [first, last] = m_map.equal_range(key);
    for (auto it = first; it != last; ++it)
      if (it->second == fileNo) return true;
    return false;
  }
  void Insert(Key key, uint64_t fileNo) {
    std::lock_guard lock(m_mutex);
    m_map.emplace(key, fileNo);  // equal keys: after the existing ones
  }
  // Removes the first pair that matches; -1 when there is none.
  int Delete(Key key, uint64_t fileNo) {
    std::lock_guard lock(m_mutex);
    auto [first, last] = m_map.equal_range(key);
    for (auto it = first; it != last; ++it) {
      if (it->second == fileNo) {
        m_map.erase(it);
        return 0;
      }
    }
    return -1;
  }
  // Removes every pair of the key and returns their file numbers.
  std::vector<uint64_t> Take(Key key) {
    std::lock_guard lock(m_mutex);
    std::vector<uint64_t> taken;
    auto [first, last] = m_map.equal_range(key);
    for (auto it = first; it != last; ++it) taken.push_back(it->second);
    m_map.erase(first, last);
    return taken;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_map.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::multimap<Key, uint64_t> m_map;
};
