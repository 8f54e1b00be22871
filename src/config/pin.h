#pragma once
// The invigilator PIN: rule, salt, digest and verification.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/records.h"

namespace qv {

inline constexpr std::size_t pin_min_length = 4;
inline constexpr std::size_t pin_max_length = 12;

// Nothing when the PIN keeps the rule and the confirmation matches; otherwise the message.
std::optional<std::string> check_pin_rule(std::string_view pin, std::string_view confirm);

// 16 fresh random bytes as 32 lower-case hex characters. Stops the program with
// "the OS random source is unavailable" when the system cannot give them.
std::string new_salt();

// hex_lower(SHA-256("marrowgate-tally:" + salt + ":" + pin)).
std::string pin_digest(std::string_view salt, std::string_view pin);

// Two lower-case hex characters per byte, high half first.
std::string hex_lower(std::span<const std::uint8_t> bytes);

// Whether the typed text, trimmed of white space, matches the stored digest.
bool verify_pin(const Config& config, std::string_view typed);

}  // namespace qv
