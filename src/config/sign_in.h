#pragma once
// The school's sign-in hosts: the identity provider's addresses that the portal sends the
// candidate to for signing in, kept in config.json beside the portal.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace qv {

// No school names more than this many.
inline constexpr std::size_t max_sign_in_hosts = 8;

// The address kept for one sign-in host ("login.example.org", "https://login.example.org/x"):
// scheme "://" authority, https only, plain http for the local computer as for the portal.
Result<std::string> resolve_sign_in(std::string_view text);

// The addresses for the texts given (one a --sign-in), each resolved, in their order; a host
// given twice (after resolving) or more than max_sign_in_hosts is refused.
Result<std::vector<std::string>> resolve_sign_in_list(const std::vector<std::string>& texts);

// The texts of one field that may hold several hosts, split at white space, commas and
// semicolons; empty pieces are left out.
std::vector<std::string> split_sign_in_text(std::string_view text);

// Whether a list read from config.json is one that resolve_sign_in_list gives: every entry
// as it resolves, none twice, at most max_sign_in_hosts.
bool is_sign_in_list(const std::vector<std::string>& list);

}  // namespace qv
