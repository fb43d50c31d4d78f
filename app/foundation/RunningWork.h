// The one record of the work that runs for the user: each kind of work holds a token while it
// runs, and whoever must not start beside it (the cleanup of unfinished uploads, the quit, the
// status menu's rules) reads the record instead of asking each manager. The application makes one
// record at its composition root and hands it to the work and to the guards; a token keeps the
// record alive, so work that outlives its window still releases its mark.
//
// Several tokens of one kind may be held at once (two windows' transfers); the kind runs while
// any is held. The observer, when set, is told after each change (the status icon follows it).
//
// Thread safety: any thread. The counts are guarded by mutex_; the observer is called on the
// thread that took or dropped the token, outside the lock.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>

namespace kc {

enum class WorkKind { Sync, Backup, Restore, Import, Cleanup, BrowserTransfer, UpdateCheck };

class RunningWork : public std::enable_shared_from_this<RunningWork> {
 public:
  // Marks its kind running from hold() until it is destroyed or released; an empty token (made
  // by default) marks nothing.
  class Token {
   public:
    Token() = default;
    ~Token() { release(); }
    Token(Token&& other) noexcept = default;
    Token& operator=(Token&& other) noexcept {
      if (this != &other) {
        release();
        record_ = std::move(other.record_);
        kind_ = other.kind_;
      }
      return *this;
    }
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;

    void release();
    bool isHeld() const { return record_ != nullptr; }

   private:
    friend class RunningWork;
    Token(std::shared_ptr<RunningWork> record, WorkKind kind) : record_(std::move(record)), kind_(kind) {}

    std::shared_ptr<RunningWork> record_;
    WorkKind kind_ = WorkKind::Sync;
  };

  static std::shared_ptr<RunningWork> make();

  [[nodiscard]] Token hold(WorkKind kind);
  bool isRunning(WorkKind kind) const;
  bool isAnyRunning(std::initializer_list<WorkKind> kinds) const;
  void setObserver(std::function<void()> changed);

 private:
  RunningWork() = default;
  void drop(WorkKind kind);
  void notify();

  static constexpr std::size_t kKinds = std::size_t(WorkKind::UpdateCheck) + 1;

  mutable std::mutex mutex_;
  std::array<int, kKinds> counts_{};  // guarded by mutex_; by WorkKind
  std::function<void()> observer_;    // guarded by mutex_
};

// Where a class whose shared instance may be replaced (tests reset them) keeps the record handed
// to it, so that every instance marks its work in it; a record of its own until one is installed.
class RunningWorkSlot {
 public:
  void install(std::shared_ptr<RunningWork> record);
  std::shared_ptr<RunningWork> record() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<RunningWork> record_ = RunningWork::make();  // guarded by mutex_
};

}  // namespace kc
