#pragma once
// The random source on Windows, with its fallback, as a function the tests can drive.
#include <cstdint>
#include <span>

namespace qv::win {

// Fills the buffer; gives an NTSTATUS (negative on failure).
using PrimaryRandom = long (*)(std::span<std::uint8_t> out);
// Fills the buffer; gives whether it succeeded.
using FallbackRandom = bool (*)(std::span<std::uint8_t> out);

// The primary source first; when it reports a failure status, the fallback fills the buffer.
// False when both fail.
bool fill_random(std::span<std::uint8_t> out, PrimaryRandom primary, FallbackRandom fallback);

// BCryptGenRandom with the system-preferred generator, and SystemFunction036 (RtlGenRandom).
long system_preferred_random(std::span<std::uint8_t> out);
bool rtl_gen_random(std::span<std::uint8_t> out);

}  // namespace qv::win
