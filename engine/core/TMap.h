// The engine's map of owned values with a mutex of its own. Every operation holds the mutex; a
// pointer handed out by Select stays valid only while no other thread may delete that key.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

template <typename Key, typename Value>
class TMap {
 public:
  TMap() = default;
  TMap(const TMap&) = delete;
  TMap& operator=(const TMap&) = delete;

  // 0 for a new key; -1 when the key was present (its old value is freed and replaced, unless
  // it is the very value given again, which stays as it is).
  int Insert(Key key, std::unique_ptr<Value> value) {
    std::lock_guard lock(m_mutex);
    auto [it, added] = m_map.try_emplace(key);
    if (!added && it->second.get() == value.get()) {
      (void)value.release();  // already owned by the map
      return -1;
    }
    it->second = std::move(value);
    return added ? 0 : -1;
  }

  // 0 and the value, or -1 (value untouched).
  int Select(Key key, Value*& value) const {
    std::lock_guard lock(m_mutex);
    auto it = m_map.find(key);
    if (it == m_map.end()) return -1;
    value = it->second.get();
    return 0;
  }

  // Runs fn(value) under the map's mutex, so that the value cannot be deleted meanwhile; false
  // when the key is absent. fn must not call back into this map.
  template <typename Fn>
  bool Apply(Key key, Fn fn) {
    std::lock_guard lock(m_mutex);
    auto it = m_map.find(key);
    if (it == m_map.end()) return false;
    fn(*it->second);
    return true;
  }

  // Runs fn(key, value) for every pair, in key order, under the map's mutex. fn must not call
  // back into this map.
  template <typename Fn>
  void ForEach(Fn fn) {
    std::lock_guard lock(m_mutex);
    for (auto& [key, value] : m_map) fn(key, *value);
  }

  // Frees the value and erases the key: 0, or -1 when absent.
  int Delete(Key key) {
    std::unique_ptr<Value> gone = Take(key);
    return gone ? 0 : -1;
  }

  // The value, removed from the map without freeing it; null when absent.
  std::unique_ptr<Value> Take(Key key) {
    std::lock_guard lock(m_mutex);
    auto it = m_map.find(key);
    if (it == m_map.end()) return nullptr;
    std::unique_ptr<Value> value = std::move(it->second);
    m_map.erase(it);
    return value;
  }

  void Clear() {
    std::map<Key, std::unique_ptr<Value>> gone;
    {
      std::lock_guard lock(m_mutex);
      gone.swap(m_map);
    }
  }

  std::size_t GetSize() const {
    std::lock_guard lock(m_mutex);
    return m_map.size();
  }

 private:
  mutable std::mutex m_mutex;
  std::map<Key, std::unique_ptr<Value>> m_map;
};
