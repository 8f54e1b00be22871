#pragma once
// The operating system as the portable core sees it. Each platform has one implementation
// (src/platform/linux/os/os_linux.cpp, src/platform/windows/os/os_windows.cpp), chosen by CMake;
// nothing else in the core talks to the system directly.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace qv::os {

// Value of an environment variable as UTF-8, or nothing when it is not set.
std::optional<std::string> env(const char* name);

// The per-user application data folder ({local app data}): on Linux XDG_DATA_HOME when it is
// an absolute path, else $HOME/.local/share, else the temporary folder; on Windows the
// FOLDERID_LocalAppData folder, else the temporary folder.
std::string local_app_data();

// The base of the machine-wide data folder when ProgramData is not set: /var/lib on Linux;
// on Windows the same folder as local_app_data().
std::string machine_data_fallback();

// Joins a folder and a name with the platform's separator.
std::string join_path(std::string_view folder, std::string_view name);

// The folder part of a path (everything before the last separator).
std::string parent_path(std::string_view path);

// Whole contents of a regular file, or nothing when it is missing, unreadable, not a regular
// file, or larger than max_bytes.
std::optional<std::string> read_file(const std::string& path, std::size_t max_bytes);

// Creates the folder and any missing parents; an existing folder is fine.
// A failure gives the system's text followed by " (os error {code})".
Result<void> create_folders(const std::string& folder);

// Creates the machine-wide data folder and any missing parents. On Windows the folder and the
// product folder above it are made, or taken over where they exist, with an access list of
// their own: owned by Administrators, full control for SYSTEM and Administrators, read for
// everyone else, nothing inherited from above. On Linux the same as create_folders.
// A failure gives the system's text followed by " (os error {code})".
Result<void> create_machine_folder(const std::string& folder);

// True when the machine-wide data folder, or the product folder above it, exists without that
// access list, so that others may still change what a setup saves there. Always false on
// Linux.
bool machine_folder_open(const std::string& folder);

// Creates or truncates the file (on Windows: removes it and creates it new), writes all bytes,
// flushes them to the disk and closes it.
Result<void> write_file_flushed(const std::string& path, std::string_view bytes);

// Renames `from` to `to`, replacing `to`, then makes the rename itself durable.
Result<void> replace_file(const std::string& from, const std::string& to);

// Fills the buffer from the system's cryptographically secure random source.
// False when the source is unavailable.
bool random_bytes(std::span<std::uint8_t> out);

// SHA-256 (FIPS 180-4) of the bytes.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// HMAC-SHA256 (RFC 2104) of the bytes under the key.
std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view bytes);

// Removes Unicode White_Space characters from both ends of UTF-8 text.
std::string trim_white_space(std::string_view utf8);

// Full Unicode lower-case mapping of UTF-8 text (the Kelvin sign becomes "k").
std::string to_lower(std::string_view utf8);

// Writes to the process's standard output or error; silently dropped when absent.
void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

// Stops the program at once with a fatal error text.
[[noreturn]] void fatal(std::string_view message);

}  // namespace qv::os
