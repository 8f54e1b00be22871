// The random source and SHA-256 on Windows, both through the system's own CNG functions.
#include <windows.h>
#include <bcrypt.h>
#include <ntsecapi.h>

#include <climits>

#include "base/os.h"
#include "platform/windows/os/random_windows.h"

namespace qv::win {

bool fill_random(std::span<std::uint8_t> out, PrimaryRandom primary, FallbackRandom fallback) {
  // A negative NTSTATUS is a warning or an error: the bytes cannot be trusted either way.
  if (primary(out) >= 0) return true;
  return fallback(out);
}

long system_preferred_random(std::span<std::uint8_t> out) {
  if (out.size() > ULONG_MAX) return static_cast<long>(0xC000000DL);  // STATUS_INVALID_PARAMETER
  return BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                         BCRYPT_USE_SYSTEM_PREFERRED_RNG);
}

bool rtl_gen_random(std::span<std::uint8_t> out) {
  if (out.size() > ULONG_MAX) return false;
  return RtlGenRandom(out.data(), static_cast<ULONG>(out.size())) != FALSE;
}

}  // namespace qv::win

namespace qv::os {

bool random_bytes(std::span<std::uint8_t> out) {
  return win::fill_random(out, &win::system_preferred_random, &win::rtl_gen_random);
}

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
  std::array<std::uint8_t, 32> digest{};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM,
                                                       nullptr, 0)) &&
            BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  while (ok && !bytes.empty()) {
    const ULONG chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<ULONG>(bytes.size());
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    ok = BCRYPT_SUCCESS(BCryptHashData(hash, data, chunk, 0));
    bytes.remove_prefix(chunk);
  }
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), digest.size(), 0));
  if (hash != nullptr) BCryptDestroyHash(hash);
  if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) fatal("SHA-256 is unavailable");
  return digest;
}

}  // namespace qv::os
