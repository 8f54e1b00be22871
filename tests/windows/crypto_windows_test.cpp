// The random source with its fallback, and SHA-256, through the system's CNG functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "base/os.h"
#include "config/pin.h"
#include "platform/windows/os/random_windows.h"

namespace qv {
namespace {

// Counts kept outside the stub functions so that the test can see which source was asked; they are
// reset before each case.
int primary_calls = 0;
int fallback_calls = 0;

// The two sources fill with different bytes, 0xAA and 0x55, so the buffer tells which one supplied
// it.
long primary_fills(std::span<std::uint8_t> out) {
  ++primary_calls;
  std::fill(out.begin(), out.end(), std::uint8_t{0xAA});
  return 0;  // STATUS_SUCCESS
}
long primary_fails(std::span<std::uint8_t>) {
  ++primary_calls;
  // A long has 32 bits on Windows, so this value becomes negative, which is how an NTSTATUS
  // reports failure.
  return static_cast<long>(0xC0000001L);  // STATUS_UNSUCCESSFUL
}
long primary_warns(std::span<std::uint8_t>) {
  ++primary_calls;
  // Warnings are negative too: 0x80000005 becomes -2147483643. A test for error codes alone would
  // accept a buffer that was never filled.
  return static_cast<long>(0x80000005L);  // STATUS_BUFFER_OVERFLOW, a warning
}
bool fallback_fills(std::span<std::uint8_t> out) {
  ++fallback_calls;
  std::fill(out.begin(), out.end(), std::uint8_t{0x55});
  return true;
}
bool fallback_fails(std::span<std::uint8_t>) {
  ++fallback_calls;
  return false;
}

TEST(WindowsRandom, FallbackOnlyWhenThePrimarySourceFails) {
  struct Case {
    const char* name;
    win::PrimaryRandom primary;
    win::FallbackRandom fallback;
    bool filled;
    // The expected count; inside the loop the plain name means the running counter and
    // `c.fallback_calls` means this field.
    int fallback_calls;
    std::uint8_t byte;
  };
  const Case cases[] = {
      {"primary works", &primary_fills, &fallback_fills, true, 0, 0xAA},
      {"primary fails", &primary_fails, &fallback_fills, true, 1, 0x55},
      {"primary warns", &primary_warns, &fallback_fills, true, 1, 0x55},
      {"both fail", &primary_fails, &fallback_fails, false, 1, 0x00},
  };
  for (const Case& c : cases) {
    primary_calls = fallback_calls = 0;
    std::array<std::uint8_t, 16> bytes{};
    EXPECT_EQ(win::fill_random(bytes, c.primary, c.fallback), c.filled) << c.name;
    EXPECT_EQ(primary_calls, 1) << c.name;
    EXPECT_EQ(fallback_calls, c.fallback_calls) << c.name;
    if (c.filled) {
      // The last of the 16 bytes shows that the fill reached the end. When both sources fail the
      // content is not compared, so that row's 0x00 is unused.
      EXPECT_EQ(bytes[15], c.byte) << c.name;
    }
  }
}

TEST(WindowsRandom, BothSystemSourcesGiveFreshBytes) {
  std::array<std::uint8_t, 32> a{}, b{}, c{}, d{};
  // This source returns a status, where zero or more means success; the other returns a bool.
  EXPECT_GE(win::system_preferred_random(a), 0);
  EXPECT_GE(win::system_preferred_random(b), 0);
  EXPECT_TRUE(win::rtl_gen_random(c));
  EXPECT_TRUE(win::rtl_gen_random(d));
  // Two equal 32-byte draws are practically impossible by chance, so equality would mean repeated
  // output.
  EXPECT_NE(a, b);
  EXPECT_NE(c, d);
  const std::array<std::uint8_t, 32> zeros{};
  // Catches a call that reports success but leaves the buffer as it was.
  EXPECT_NE(a, zeros);
  EXPECT_NE(c, zeros);
  std::array<std::uint8_t, 16> salt{};
  EXPECT_TRUE(os::random_bytes(salt));
  EXPECT_NE(new_salt(), new_salt());
}

TEST(WindowsSha256, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // The lengths matter: 56 bytes plus the padding byte and the 8-byte length make 65, one more
  // than a 64-byte block, so padding spills into a second block. The million letters run through
  // many blocks.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // Cutting the input to 10 characters keeps the million letters out of a failure message.
    EXPECT_EQ(hex_lower(os::sha256(c.input)), c.digest) << c.input.substr(0, 10);
  }
  // The PIN digest as stored: "marrowgate-tally:" + salt + ":" + PIN.
  EXPECT_EQ(pin_digest("e6502679d07d9c54dd57dc1a7951769c", "1234"),
            "e5c255cc45b5274c222c87f31918fa0c04962da1806e435035b792174aa75a5e");
}

}  // namespace
}  // namespace qv
