// The random source, SHA-256 and HMAC-SHA256 on Windows, both through the system's own CNG functions.
#include <windows.h>
#include <bcrypt.h>
#include <ntsecapi.h>

#include <climits>

#include "base/os.h"
#include "platform/windows/os/random_windows.h"

namespace qv::win {

// True means one source reported success for the whole span; after false the contents of `out`
// must not be used.
bool fill_random(std::span<std::uint8_t> out, PrimaryRandom primary, FallbackRandom fallback) {
  // A negative NTSTATUS is a warning or an error: the bytes cannot be trusted either way.
  if (primary(out) >= 0) return true;
  // The fallback gets the whole span again, so it overwrites whatever the failed primary left
  // there.
  return fallback(out);
}

long system_preferred_random(std::span<std::uint8_t> out) {
  // Without this check the cast would shorten the size: 4 GiB + 16 bytes would become 16, and the
  // rest would stay unfilled under a success status. As a long the code is negative, so
  // fill_random turns to the fallback, which refuses such a size as well.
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

namespace {

// SHA-256 of the bytes, keyed (HMAC) when `key` is given, through one CNG hash object.
std::array<std::uint8_t, 32> cng_sha256(const std::string_view* key, std::string_view bytes) {
  std::array<std::uint8_t, 32> digest{};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The pointer, not the length, decides between hash and HMAC, so an empty key still gives an
  // HMAC. CNG's parameters are not const, hence the casts; the input is only read.
  auto* secret = key == nullptr ? nullptr
                                : reinterpret_cast<PUCHAR>(const_cast<char*>(key->data()));
  const ULONG secret_size = key == nullptr ? 0 : static_cast<ULONG>(key->size());
  // The size test comes first, so a key over 1 GiB stops the chain before the narrowed secret_size
  // is used.
  bool ok = (key == nullptr || key->size() <= 0x40000000) &&
            BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(
                &algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                key == nullptr ? 0 : BCRYPT_ALG_HANDLE_HMAC_FLAG)) &&
            BCRYPT_SUCCESS(
                BCryptCreateHash(algorithm, &hash, nullptr, 0, secret, secret_size, 0));
  // BCryptHashData takes a 32-bit length, so long input goes in pieces of at most 1 GiB: 2.5 GiB
  // takes three calls, with the same digest as one. Empty input skips the loop and still gets its
  // digest from BCryptFinishHash.
  while (ok && !bytes.empty()) {
    const ULONG chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<ULONG>(bytes.size());
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
    ok = BCRYPT_SUCCESS(BCryptHashData(hash, data, chunk, 0));
    bytes.remove_prefix(chunk);
  }
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), digest.size(), 0));
  // The hash goes before the provider it was made from. Either handle may still be null after a
  // failed step.
  if (hash != nullptr) BCryptDestroyHash(hash);
  if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) fatal(key == nullptr ? "SHA-256 is unavailable" : "HMAC-SHA256 is unavailable");
  return digest;
}

}  // namespace

std::array<std::uint8_t, 32> sha256(std::string_view bytes) { return cng_sha256(nullptr, bytes); }

std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view bytes) {
  return cng_sha256(&key, bytes);
}

}  // namespace qv::os
