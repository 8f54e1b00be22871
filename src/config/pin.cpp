/*
 * Makes and checks the salted PIN digest held in Config as pin_salt and pin_hash. verify_pin
 * repeats the pin_digest computation with the stored salt and compares the hex texts exactly, so a
 * change to the prefix, the separator or the letter case makes every stored PIN fail.
 */
#include "config/pin.h"

#include <algorithm>
#include <array>

#include "base/os.h"

namespace qv {
namespace {

constexpr std::string_view pin_hash_prefix = "marrowgate-tally:";
constexpr std::size_t salt_bytes = 16;

}  // namespace

std::optional<std::string> check_pin_rule(std::string_view pin, std::string_view confirm) {
  const bool digits_only = std::ranges::all_of(pin, [](char c) { return c >= '0' && c <= '9'; });
  if (pin.size() < pin_min_length || pin.size() > pin_max_length || !digits_only) {
    return "The PIN must be " + std::to_string(pin_min_length) + " to " +
           std::to_string(pin_max_length) + " digits.";
  }
  if (confirm != pin) return "The two PINs do not match.";
  return std::nullopt;
}

std::string new_salt() {
  std::array<std::uint8_t, salt_bytes> bytes{};
  if (!os::random_bytes(bytes)) os::fatal("the OS random source is unavailable");
  // 16 random bytes become 32 hex characters.
  return hex_lower(bytes);
}

std::string pin_digest(std::string_view salt, std::string_view pin) {
  std::string input;
  input.reserve(pin_hash_prefix.size() + salt.size() + 1 + pin.size());
  input.append(pin_hash_prefix).append(salt).append(":").append(pin);
  return hex_lower(os::sha256(input));
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    // High half first: the byte 0xAF gives "af".
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
  return out;
}

bool verify_pin(const Config& config, std::string_view typed) {
  // Trimming the typed text cannot alter a PIN that passed check_pin_rule, which admits digits
  // only.
  return pin_digest(config.pin_salt, os::trim_white_space(typed)) == config.pin_hash;
}

}  // namespace qv
