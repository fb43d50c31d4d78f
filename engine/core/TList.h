// The engine's list of owned values with a mutex of its own, the counterpart of TMap. Every
// operation holds the mutex.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

template <typename Value>
class TList {
 public:
  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;

  void push_back(std::unique_ptr<Value> value) {
    std::lock_guard lock(m_mutex);
    m_values.push_back(std::move(value));
  }

  // The first value, taken out of the list; null when the list is empty.
  std::unique_ptr<Value> pop_front() {
    std::lock_guard lock(m_mutex);
    if (m_values.empty()) return nullptr;
    std::unique_ptr<Value> value = std::move(m_values.front());
    m_values.pop_front();
    return value;
  }

  std::size_t size() const {
    std::lock_guard lock(m_mutex);
    return m_values.size();
  }

  // Frees every value.
  void clear() {
    std::deque<std::unique_ptr<Value>> gone;
    std::lock_guard lock(m_mutex);
    gone.swap(m_values);
  }

 private:
  mutable std::mutex m_mutex;
  std::deque<std::unique_ptr<Value>> m_values;
};
