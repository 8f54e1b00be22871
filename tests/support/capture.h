/*
 * Each descriptor is pointed at its own unlinked temporary file while a duplicate keeps the
 * original for the destructor to put back. The text can be read while capture goes on, but it
 * holds just what has reached the descriptor, so buffered stdio text must be flushed first.
 */
#pragma once
// Captures what the program writes to its standard output and error (file descriptors 1
// and 2) for the life of the object.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qv::test {

class OutputCapture {
 public:
  OutputCapture() : out_(redirect(STDOUT_FILENO)), err_(redirect(STDERR_FILENO)) {}
  ~OutputCapture() {
    restore(STDOUT_FILENO, out_);
    restore(STDERR_FILENO, err_);
  }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  std::string out() const { return contents(out_); }
  std::string err() const { return contents(err_); }

 private:
  struct Saved {
    int original = -1;
    int file = -1;
  };

  static Saved redirect(int fd) {
    // Text printed earlier must leave the stdio buffers now, or it would land in the capture file.
    std::fflush(nullptr);
    char name[] = "/tmp/qv-capture-XXXXXX";
    Saved saved{::dup(fd), ::mkstemp(name)};
    if (saved.original < 0 || saved.file < 0) std::abort();
    ::unlink(name);
    ::dup2(saved.file, fd);
    return saved;
  }

  static void restore(int fd, const Saved& saved) {
    std::fflush(nullptr);
    ::dup2(saved.original, fd);
    ::close(saved.original);
    ::close(saved.file);
  }

  static std::string contents(const Saved& saved) {
    std::string text;
    char buffer[4096];
    for (off_t at = 0;;) {
      // The descriptor shares its file offset with the redirected one; pread leaves that offset
      // alone, so later writes still append.
      const ssize_t n = ::pread(saved.file, buffer, sizeof buffer, at);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
    return text;
  }

  Saved out_, err_;
};

}  // namespace qv::test
