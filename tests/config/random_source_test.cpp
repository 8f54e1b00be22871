// The OS random source failing: the program stops with the fatal error and stores nothing.
// The failure is made real by a seccomp filter, in the death test's child only, that makes
// the getrandom system call fail.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>

#include "config/pin.h"
#include "main/cli.h"
#include "support/scratch.h"

namespace qv {
namespace {

#if defined(__x86_64__)
constexpr std::uint32_t this_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t this_arch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t this_arch = 0;
#endif

// Makes every later getrandom call in this process fail with ENOSYS.
void break_random_source() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, this_arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) {
    std::_Exit(99);
  }
}

TEST(RandomSource, FailureStopsTheProgram) {
  if (this_arch == 0) GTEST_SKIP() << "no seccomp architecture for this machine";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        break_random_source();
        new_salt();
      },
      testing::ExitedWithCode(1), "^the OS random source is unavailable\n$");
}

TEST(RandomSource, ConfigurationRunStoresNothing) {
  if (this_arch == 0) GTEST_SKIP() << "no seccomp architecture for this machine";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test::ScratchFolder scratch;
  test::EnvOverride env("ProgramData", scratch.str());
  const KioskLauncher no_kiosk{[] { return std::string(); }, [](std::string_view) {}};
  EXPECT_EXIT(
      {
        break_random_source();
        std::exit(run_main({"--configure", "--school", "kings", "--pin", "1234"}, no_kiosk));
      },
      testing::ExitedWithCode(1), "^the OS random source is unavailable\n$");
  EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
}

}  // namespace
}  // namespace qv
