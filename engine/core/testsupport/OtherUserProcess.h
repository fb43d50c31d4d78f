// A second local user for the tests of what the engine refuses to other users: a child process
// that drops to uid and gid 65534 before it runs the test's steps.
//
// A second uid can be had only where the tests run as root and 65534 is a uid of this user
// namespace; Unavailable() says why not otherwise, for GTEST_SKIP. The child runs after a fork
// of a process with threads: its steps make system calls only (no allocation, no locks), and its
// result is its exit status. Waits are bounded by the steps themselves (use socket time-outs).
//
// Thread safety: one object per test thread.
#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace kc::testing {

class OtherUserProcess {
 public:
  static constexpr uid_t kUid = 65534;
  // The child's exit status when it could not become the other user.
  static constexpr int kCannotDrop = 125;

  // Why no second uid can be had here; empty when one can.
  static std::string Unavailable() {
    if (::geteuid() != 0) return "the tests do not run as root, so no process can become another user";
    if (::geteuid() == kUid) return "the tests run as uid 65534 itself";
    OtherUserProcess probe;
    probe.Start([] { return 0; });
    if (probe.Wait() == kCannotDrop)
      return "uid 65534 cannot be taken here (a user namespace without it mapped?)";
    return "";
  }

  OtherUserProcess() = default;
  ~OtherUserProcess() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      Wait();
    }
  }
  OtherUserProcess(const OtherUserProcess&) = delete;
  OtherUserProcess& operator=(const OtherUserProcess&) = delete;

  // Forks; the child becomes the other user and exits with steps()'s result.
  template <typename Steps>
  void Start(Steps steps) {
    m_pid = ::fork();
    if (m_pid != 0) return;
    const gid_t group = kUid;
    if (::setgroups(1, &group) != 0 || ::setgid(kUid) != 0 || ::setuid(kUid) != 0 || ::getuid() != kUid)
      ::_exit(kCannotDrop);
    ::_exit(steps());
  }

  // The child's exit status; -1 when it did not exit normally or was never started.
  int Wait() {
    if (m_pid <= 0) return -1;
    int status = 0;
    const pid_t ended = ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return ended > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_pid = -1;
};

}  // namespace kc::testing
