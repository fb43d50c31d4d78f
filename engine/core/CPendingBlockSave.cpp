/*
 * Carries one reserved cache slot to a single save, with bytes from Write or with null when the
 * object is destroyed or assigned over.
 */
#include "CPendingBlockSave.h"

#include <utility>

#include "CCacheBlockSMB.h"

CPendingBlockSave::CPendingBlockSave(std::shared_ptr<CCacheSMB> set, CCacheSMB::ReservedBlock reserved)
    : m_set(std::move(set)), m_reserved(reserved) {}

CPendingBlockSave::CPendingBlockSave(CPendingBlockSave&& other) noexcept
    : m_set(std::move(other.m_set)), m_reserved(std::exchange(other.m_reserved, {})) {}

CPendingBlockSave& CPendingBlockSave::operator=(CPendingBlockSave&& other) noexcept {
  if (this != &other) {
    Write(nullptr);
    m_set = std::move(other.m_set);
    m_reserved = std::exchange(other.m_reserved, {});
  }
  return *this;
}

// A save without bytes frees the slot.
CPendingBlockSave::~CPendingBlockSave() { Write(nullptr); }

void CPendingBlockSave::Write(const char* data) {
  if (!m_reserved.slot) return;
  m_reserved.slot->Save(data, m_reserved.generation);
  // With the reservation cleared, a second Write, the destructor's included, returns at the slot
  // test.
  m_reserved = {};
  m_set.reset();
}
