/*
 * Runs a child through posix_spawn: file actions set up its streams, a polling loop waits for its
 * end or the deadline, and the captured files are then read back. The object that holds the file
 * actions also owns the capture descriptors, so it has to live until that reading is done. The
 * environment functions build "NAME=value" lists from this process's own variables, in the form a
 * Spawn takes.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/spawn.h"

extern char** environ;

namespace qv::test {
namespace {

// The child's standard streams as spawn file actions, and the descriptors this process opened
// for them (closed when the run is over).
class Plumbing {
 public:
  Plumbing() { posix_spawn_file_actions_init(&actions_); }
  ~Plumbing() {
    posix_spawn_file_actions_destroy(&actions_);
    for (const int fd : opened_) ::close(fd);
  }
  // A copy would destroy the file actions and close the descriptors a second time.
  Plumbing(const Plumbing&) = delete;
  Plumbing& operator=(const Plumbing&) = delete;

  // Arranges the child's descriptor `target` (0, 1 or 2); gives the capture file, or -1.
  int route(int target, Stream stream) {
    switch (stream) {
      case Stream::inherit:
        return -1;
      case Stream::null:
        posix_spawn_file_actions_addopen(&actions_, target, "/dev/null",
                                         target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
        return -1;
      case Stream::closed:
        posix_spawn_file_actions_addclose(&actions_, target);
        return -1;
      case Stream::capture: {
        char name[] = "/tmp/qv-spawn-XXXXXX";
        // Close-on-exec keeps this extra descriptor out of the child; the copy that dup2 makes at
        // the target does not carry the flag and stays open.
        const int fd = ::mkostemp(name, O_CLOEXEC);
        if (fd < 0) std::abort();
        ::unlink(name);
        give(target, fd);
        return fd;
      }
      case Stream::broken_pipe: {
        int ends[2] = {-1, -1};
        // With the reading end closed before the start, the child's first write raises SIGPIPE, or
        // fails with EPIPE if it ignores that signal.
        if (::pipe2(ends, O_CLOEXEC) != 0) std::abort();
        ::close(ends[0]);  // nobody will ever read
        give(target, ends[1]);
        return -1;
      }
    }
    return -1;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  // Only records the dup2 for the child, so this process's own streams stay as they are; `fd` must
  // remain open until the spawn has happened.
  void give(int target, int fd) {
    posix_spawn_file_actions_adddup2(&actions_, fd, target);
    opened_.push_back(fd);
  }

  posix_spawn_file_actions_t actions_;
  std::vector<int> opened_;
};

std::string contents(int fd) {
  std::string text;
  // Streams that were not captured come as -1 and give empty text.
  if (fd < 0) return text;
  char buffer[4096];
  for (off_t at = 0;;) {
    // The child's writes moved the shared file offset to the end, so reading has to name its own
    // position, from 0.
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  return text;
}

// The pointers aim into `texts`, which must outlive the list and stay unchanged; the closing null
// ends argv and envp.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (std::string& text : texts) list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

}  // namespace

SpawnOutcome spawn_and_wait(const Spawn& spawn) {
  std::vector<std::string> argv_text{spawn.program};
  argv_text.insert(argv_text.end(), spawn.arguments.begin(), spawn.arguments.end());
  std::vector<std::string> env_text = spawn.environment;
  const std::vector<char*> argv = pointers(argv_text), envp = pointers(env_text);

  Plumbing plumbing;
  plumbing.route(STDIN_FILENO, spawn.in);
  const int out_file = plumbing.route(STDOUT_FILENO, spawn.out);
  const int err_file = plumbing.route(STDERR_FILENO, spawn.err);

  SpawnOutcome outcome;
  pid_t pid = 0;
  // posix_spawn returns the error number itself instead of setting errno, and takes the program as
  // a path without searching PATH.
  const int spawned = ::posix_spawn(&pid, spawn.program.c_str(), plumbing.actions(), nullptr,
                                    argv.data(), envp.data());
  if (spawned != 0) {
    outcome.failure = "cannot start " + spawn.program + ": " + std::strerror(spawned);
    return outcome;
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + spawn.limit;
  for (;;) {
    // The child is checked before the clock, so one that has already ended is not reported as
    // timed out.
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // The blocking waitpid after SIGKILL has reaped the child, so no zombie is left and its
      // output is complete.
      outcome.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // After a timeout `code` and `signal` keep their starting values -1 and 0; the SIGKILL sent here
  // is not reported as the child's own end.
  if (!outcome.timed_out) {
    outcome.exited = WIFEXITED(status);
    outcome.code = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  outcome.out = contents(out_file);
  outcome.err = contents(err_file);
  return outcome;
}

std::vector<std::string> environment_of(const std::vector<std::string_view>& prefixes) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    for (const std::string_view prefix : prefixes) {
      if (entry.starts_with(prefix)) {
        entries.emplace_back(entry);
        // An entry that matches two prefixes is still added once.
        break;
      }
    }
  }
  return entries;
}

std::vector<std::string> environment_with(const std::vector<std::string>& changes) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::string_view name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const std::string& change : changes) {
      // For the name PATH, "PATH=/x" matches because index 4 holds '=', while "PATHEXT=a" has 'E'
      // there and leaves PATH alone. The size test keeps that index inside the string.
      changed |= change.size() > name.size() && change.starts_with(name) &&
                 change[name.size()] == '=';
    }
    if (!changed) entries.emplace_back(entry);
  }
  // Appending the changes also brings in names that the environment did not have before.
  entries.insert(entries.end(), changes.begin(), changes.end());
  return entries;
}

}  // namespace qv::test
