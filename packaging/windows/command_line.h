// A Windows command line built from separate arguments, and the installer's data for the
// deferred action packed so that no value can run into another.
#pragma once

#include <optional>
#include <string>
#include <vector>

// One argument quoted so that CommandLineToArgvW and the C runtime read it back unchanged, as
// exactly one argument, whatever it holds (spaces, quotes, backslashes, nothing at all).
std::wstring quote_argument(const std::wstring& argument);

// The command line for the program at `program` (quoted, it holds no quote) and `arguments`.
std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& arguments);

// Fields packed as "<length>:<text>" one after another; unpack gives them back, or nothing when
// the text is not such a packing.
std::wstring pack_fields(const std::vector<std::wstring>& fields);
std::optional<std::vector<std::wstring>> unpack_fields(const std::wstring& packed);

// The pieces of a list property (SIGN_IN="login.example.org, mfa.example.net"): split at
// spaces, tabs, line breaks, commas and semicolons; empty pieces left out.
std::vector<std::wstring> list_items(const std::wstring& list);
