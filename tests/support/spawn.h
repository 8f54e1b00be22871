#pragma once
// Runs a program as a child process for the black-box tests: its arguments, its whole
// environment, where its standard streams go, and a time limit after which it is killed.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

// Where one of the child's standard streams goes.
enum class Stream {
  inherit,      // this process's own
  null,         // /dev/null
  capture,      // a file read back into the outcome (standard output and error only)
  closed,       // no such descriptor at all
  broken_pipe,  // a pipe whose reading end is closed (standard output and error only)
};

struct Spawn {
  std::string program;                  // path of the executable, also passed as argv[0]
  std::vector<std::string> arguments;   // argv[1...]
  std::vector<std::string> environment; // "NAME=value" entries: all the child gets
  Stream in = Stream::inherit;
  Stream out = Stream::capture;
  Stream err = Stream::capture;
  std::chrono::milliseconds limit{std::chrono::minutes(1)};
};

struct SpawnOutcome {
  std::string failure;     // why the program could not be started; empty when it was
  bool timed_out = false;  // still running at the limit, then killed
  bool exited = false;     // ended by itself with an exit code
  int code = -1;           // the exit code when it exited
  int signal = 0;          // the signal that ended it when it did not exit
  std::string out, err;    // what it wrote to captured streams
};

// Starts `spawn.program`, waits for its end (killing it with SIGKILL at the limit) and tells
// how it ended, with the captured output.
SpawnOutcome spawn_and_wait(const Spawn& spawn);

// This process's environment entries whose names start with one of `prefixes`.
std::vector<std::string> environment_of(const std::vector<std::string_view>& prefixes);

// This process's whole environment with `changes` ("NAME=value") in place of the same names.
std::vector<std::string> environment_with(const std::vector<std::string>& changes);

}  // namespace qv::test
