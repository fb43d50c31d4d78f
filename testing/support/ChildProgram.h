// Test helper: runs one of the project's programs as a child process, with its standard output
// readable line by line while it runs and its standard error collected when it ends. A child
// that a failed assertion left running is killed with the helper.
//
// Thread safety: one thread uses a ChildProgram.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace kc::testing {

class ChildProgram {
 public:
  ChildProgram(const std::string& program, std::vector<std::string> args) {
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec: the child keeps only the two ends it is given as its output and error.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    out_ = fdopen(outPipe[0], "r");
    err_ = fdopen(errPipe[0], "r");
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;
  ~ChildProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_) fclose(out_);
    if (err_) fclose(err_);
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The next line of standard output with its newline; empty at its end.
  std::string ReadLine() {
    char line[4096];
    return out_ && fgets(line, sizeof line, out_) ? line : "";
  }
  // Everything the program writes to standard output from here until it closes it.
  std::string ReadRest() {
    std::string text;
    for (std::string line = ReadLine(); !line.empty(); line = ReadLine()) text += line;
    return text;
  }

  // Waits for the end: the exit status, or -1 when a signal ended the program. Error() then holds
  // what it wrote to standard error, read to its end first so that a long error cannot fill the
  // pipe and stall the program. Standard output the test did not read must fit in the pipe.
  int WaitExit() {
    char chunk[4096];
    for (size_t n; err_ && (n = fread(chunk, 1, sizeof chunk, err_)) > 0;) error_.append(chunk, n);
    int status = 0;
    waitpid(std::exchange(pid_, -1), &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Error() const { return error_; }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  FILE* err_ = nullptr;
  std::string error_;
};

}  // namespace kc::testing
