// The Linux entry point: argv as UTF-8 arguments for run_main.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "config/utf8.h"
#include "main/cli.h"
#include "main/kiosk.h"

namespace {

// Started with standard input, output or error closed, the program would hand that number to
// the next file it opens, and its output would land in that file. /dev/null takes the place.
void fill_closed_standard_handles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int opened = ::open("/dev/null", O_RDWR);
      if (opened >= 0 && opened != fd) ::close(opened);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  fill_closed_standard_handles();
  // A closed pipe on standard output or error must only drop the text, not end the process
  // with a signal in place of its exit code.
  std::signal(SIGPIPE, SIG_IGN);
  // Arguments are bytes on Linux. Ill-formed UTF-8 is read with U+FFFD in its place, so
  // nothing that reaches a file or a page is ever invalid text.
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(qv::to_valid_utf8(argv[i]));
  return qv::run_main(arguments, qv::KioskLauncher{qv::run_kiosk, qv::show_startup_failure});
}
