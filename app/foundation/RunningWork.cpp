/*
 * Counts the held tokens per kind of work under a mutex and tells the observer after each change.
 * hold() raises a count and returns a Token, whose release() lowers the same count through drop().
 */
#include "RunningWork.h"

namespace kc {

std::shared_ptr<RunningWork> RunningWork::make() { return std::shared_ptr<RunningWork>(new RunningWork); }

void RunningWork::Token::release() {
  if (!record_) return;
  // The token is emptied before drop() runs, so a repeated release() cannot lower the count twice;
  // the local pointer keeps the record alive until drop() returns.
  const std::shared_ptr<RunningWork> record = std::move(record_);
  record_.reset();
  record->drop(kind_);
}

RunningWork::Token RunningWork::hold(WorkKind kind) {
  {
    std::lock_guard lock(mutex_);
    ++counts_[std::size_t(kind)];
  }
  notify();
  return Token(shared_from_this(), kind);
}

void RunningWork::drop(WorkKind kind) {
  {
    std::lock_guard lock(mutex_);
    --counts_[std::size_t(kind)];
  }
  notify();
}

bool RunningWork::isRunning(WorkKind kind) const {
  std::lock_guard lock(mutex_);
  return counts_[std::size_t(kind)] > 0;
}

bool RunningWork::isAnyRunning(std::initializer_list<WorkKind> kinds) const {
  std::lock_guard lock(mutex_);
  for (const WorkKind kind : kinds)
    if (counts_[std::size_t(kind)] > 0) return true;
  return false;
}

void RunningWork::setObserver(std::function<void()> changed) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(changed);
}

void RunningWork::notify() {
  std::function<void()> observer;
  {
    std::lock_guard lock(mutex_);
    // Copied under the lock and called after it: an observer that asks isRunning() would otherwise
    // lock the same non-recursive mutex again.
    observer = observer_;
  }
  if (observer) observer();
}

void RunningWorkSlot::install(std::shared_ptr<RunningWork> record) {
  std::lock_guard lock(mutex_);
  record_ = std::move(record);
}

std::shared_ptr<RunningWork> RunningWorkSlot::record() const {
  std::lock_guard lock(mutex_);
  return record_;
}

}  // namespace kc
