// The operating system on Linux.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "base/os.h"

namespace qv::os {
namespace {

// For ENOENT, code 2, this gives "No such file or directory (os error 2)" in the C locale.
std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

Failure os_failure(int code) { return fail(os_error_text(code)); }

// A single write may take only part of the bytes: if 4 of 10 are taken, the loop goes on with the
// other 6. A signal's interruption is retried. On false, errno holds the reason and some bytes may
// already be written.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {  // no progress and no error: give up rather than spin
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

// A variable set to nothing gives an empty string, not nullopt, so callers that need a value test
// for both. The copy stays valid when the environment changes later.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The first usable variable wins. A relative or empty XDG_DATA_HOME is passed over; HOME=/home/u
// then gives /home/u/.local/share. TMPDIR and at last /tmp serve only when HOME is missing or
// empty.
std::string local_app_data() {
  if (auto xdg = env("XDG_DATA_HOME"); xdg && xdg->starts_with('/')) return *xdg;
  if (auto home = env("HOME"); home && !home->empty()) return *home + "/.local/share";
  auto tmp = env("TMPDIR");
  return tmp && !tmp->empty() ? *tmp : std::string("/tmp");
}

std::string machine_data_fallback() { return "/var/lib"; }

// Adds a slash only where one is needed: "/a" and "/a/" with "b" both give "/a/b", and an empty
// folder gives just "b".
std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".". create_folders stops its climb at
// the last two.
std::string parent_path(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// Gives nullopt for every failure, without a reason; an empty file gives an empty string. A file
// of exactly max_bytes is accepted.
std::optional<std::string> read_file(const std::string& path, std::size_t max_bytes) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe; the
  // regular-file test below then turns it down.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  // Closes the descriptor on every way out of the function.
  std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* p) {
    ::close(*p);
    delete p;
  });
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // The size was tested before reading, but the file may grow meanwhile, so the limit is checked
    // again after each piece.
    if (bytes.size() > max_bytes) return std::nullopt;
  }
  return bytes;
}

// Works from the deepest folder up: for "/a/b/c" with only "/a" present, it calls itself for
// "/a/b", makes that, then makes "c". An existing folder or an empty path counts as success;
// something else in the folder's place gives ENOTDIR.
Result<void> create_folders(const std::string& folder) {
  if (folder.empty()) return {};
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return os_failure(ENOTDIR);
  }
  const std::string parent = parent_path(folder);
  if (parent != folder && parent != "." && parent != "/") {
    if (auto made = create_folders(parent); !made) return made;
  }
  // EEXIST is accepted because another process may have made the folder since the stat above.
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return os_failure(errno);
  return {};
}

// The machine folder is made like any other: under /var/lib only root may write.
Result<void> create_machine_folder(const std::string& folder) { return create_folders(folder); }

bool machine_folder_open(const std::string&) { return false; }

// The old content is gone as soon as the file is opened, so a failure can leave it empty or cut
// short. Writing under another name and then calling replace_file keeps the old file until the new
// one is complete.
Result<void> write_file_flushed(const std::string& path, std::string_view bytes) {
  // O_NOFOLLOW: a symbolic link planted in place of the file must not redirect the write.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return os_failure(errno);
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
    // Saved first, because close may overwrite errno.
    const int code = errno;
    ::close(fd);
    return os_failure(code);
  }
  if (::close(fd) != 0) return os_failure(errno);
  return {};
}

// The rename swaps the file in one step, so a reader sees either the old or the new one. Both
// paths must be on the same file system, or it fails.
Result<void> replace_file(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return os_failure(errno);
  // Make the rename itself survive a power cut: flush the folder's entry.
  const int dir = ::open(parent_path(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The flush is best effort: the rename has already happened, so a failure here is not reported.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

// getrandom may return fewer bytes than asked, so the loop continues from `filled`. On false the
// span may be partly filled and must not be used; an empty span succeeds at once.
bool random_bytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(n);
  }
  return true;
}

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  // A failure ends the process, so no caller can take the zero-filled array for a real digest.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != digest.size()) {
    fatal("SHA-256 is unavailable");
  }
  return digest;
}

std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view bytes) {
  std::array<std::uint8_t, 32> mac{};
  unsigned int length = 0;
  // HMAC takes the key's length as an int, so a longer key is turned away before the cast could
  // change its value.
  if (key.size() > INT_MAX ||
      HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), mac.data(),
           &length) == nullptr ||
      length != mac.size()) {
    fatal("HMAC-SHA256 is unavailable");
  }
  return mac;
}

std::string trim_white_space(std::string_view utf8) {
  // Walk code points from each end; invalid bytes are not white space and stop the trim.
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  std::int32_t begin = 0;
  while (begin < length) {
    std::int32_t next = begin;
    UChar32 c;
    // U8_NEXT moves `next` past the whole code point and gives a negative value for ill-formed
    // bytes. `begin` follows only when the character is white space, so a cut never falls inside
    // one.
    U8_NEXT(s, next, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }
  std::int32_t end = length;
  // Stopping at `begin` makes a text of nothing but white space come out empty. For " a " the
  // first loop leaves begin at 1 and this one leaves end at 2.
  while (end > begin) {
    std::int32_t previous = end;
    UChar32 c;
    U8_PREV(s, begin, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return std::string(utf8.substr(static_cast<std::size_t>(begin),
                                 static_cast<std::size_t>(end - begin)));
}

std::string to_lower(std::string_view utf8) {
  // Full (context-free, root locale) lower-case mapping.
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
  // The root locale keeps the result the same on every computer: "I" becomes "i" even under a
  // Turkish locale. The byte length may change.
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

// A failed write is dropped, since there is nowhere left to report it.
void write_stdout(std::string_view text) {
  if (!write_all(STDOUT_FILENO, text)) return;
}

void write_stderr(std::string_view text) {
  if (!write_all(STDERR_FILENO, text)) return;
}

// _Exit runs no destructors or exit handlers and flushes no stdio buffers. The message is not
// lost, as write_stderr writes straight to the descriptor.
void fatal(std::string_view message) {
  write_stderr(message);
  write_stderr("\n");
  std::_Exit(1);
}

}  // namespace qv::os
