/*
 * Checks the kiosk's memory arithmetic with fixed sizes and literal status text, so the results do
 * not depend on the computer running the tests.
 */
#include "platform/linux/kiosk/memory_limit.h"

#include <gtest/gtest.h>

namespace qv::gtk {
namespace {

TEST(WebProcessMemoryLimit, IsTheComputersMemoryAtMostThreeGigabytes) {
  // Shifting by 30 counts in GiB: 2 GiB passes through, 3 GiB is the boundary itself, and 64 GiB
  // comes back as 3 GiB.
  EXPECT_EQ(web_process_memory_limit(2ULL << 30), 2ULL << 30);
  EXPECT_EQ(web_process_memory_limit(3ULL << 30), 3ULL << 30);
  EXPECT_EQ(web_process_memory_limit(64ULL << 30), 3ULL << 30);
}

TEST(PrivateMemory, IsResidentAnonymousMemoryAndSwapFromTheStatusText) {
  const char* status =
      "Name:\tWebKitWebProces\n"
      "VmRSS:\t  250000 kB\n"
      "RssAnon:\t  180000 kB\n"
      "RssFile:\t   70000 kB\n"
      "VmSwap:\t    1000 kB\n";
  // 180000 kB anonymous plus 1000 kB swap; adding VmRSS or RssFile as well would count file-backed
  // pages.
  EXPECT_EQ(private_memory_bytes(status), 181000ULL * 1024);

  struct Case {
    const char* text;
    std::optional<std::uint64_t> bytes;
  };
  // A wrong unit or a number too large for 64 bits must give no value, not a wrapped or misread
  // one.
  const Case cases[] = {
      {"RssAnon:\t 12 kB\n", 12 * 1024},                      // no swap line: no swap
      {"RssAnon:\t 12 kB", 12 * 1024},                        // last line without its break
      {"RssAnonymous:\t 99 kB\nRssAnon:\t 5 kB\n", 5 * 1024}, // only the exact name
      {"VmSwap:\t 5 kB\n", std::nullopt},                     // no resident figure
      {"RssAnon:\t many kB\n", std::nullopt},
      {"RssAnon:\t 12 MB\n", std::nullopt},
      {"RssAnon:\t 99999999999999999999999 kB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(private_memory_bytes(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace qv::gtk
