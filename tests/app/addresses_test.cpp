/*
 * Checks the three functions that compare an address with an origin, each through a table of cases
 * whose failure message prints the address. lies_within is the general test of an address against
 * a base. is_local_origin and local_path apply the same kind of boundary to the origin the program
 * serves itself, the second also cutting out the path. The tables dwell on near misses, where the
 * text begins like the origin but names another host, port or scheme.
 */
#include "app/addresses.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(LiesWithin, NeedsABoundaryAfterTheBase) {
  struct Case {
    const char* address;
    const char* base;
    bool expected;
  };
  const Case cases[] = {
      {"https://a.example", "https://a.example", true},
      {"https://a.example/x", "https://a.example", true},
      {"https://a.example?q", "https://a.example", true},
      {"https://a.example#f", "https://a.example", true},
      {"https://a.example.evil", "https://a.example", false},
      {"https://a.exampl", "https://a.example", false},
      {"HTTPS://a.example", "https://a.example", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lies_within(c.address, c.base), c.expected) << c.address << " within " << c.base;
  }
}

TEST(IsLocalOrigin, OnlyTheOriginTheShellServesCounts) {
  // Each address is judged against both origins, so a row that is true for one platform also
  // proves that the other platform refuses it.
  constexpr const char* linux_origin = "qvexam://localhost";
  constexpr const char* windows_origin = "http://qvexam.localhost";
  struct Case {
    const char* address;
    bool on_linux;
    bool on_windows;
  };
  const Case cases[] = {
      {"qvexam://localhost/bar", true, false},
      {"qvexam://localhost", true, false},
      {"qvexam://localhost?x#y", true, false},
      // On Linux nothing serves these: the engine resolves *.localhost to the loopback.
      {"http://qvexam.localhost/connect?x=1", false, true},
      {"https://qvexam.localhost/bar", false, false},
      {"http://qvexam.localhost.evil/bar", false, false},
      {"http://qvexam.localhostx/", false, false},
      {"qvexam://localhost:8080/bar", false, false},
      {"qvexam://localhost.evil/bar", false, false},
      {"QVEXAM://localhost/bar", false, false},
      {"about:blank", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_local_origin(c.address, linux_origin), c.on_linux) << c.address;
    EXPECT_EQ(is_local_origin(c.address, windows_origin), c.on_windows) << c.address;
  }
  // Two empty texts are equal, so a plain comparison would say true here; an empty origin has to
  // be refused explicitly.
  EXPECT_FALSE(is_local_origin("", "")) << "no origin, nothing local";
}

TEST(LocalPath, IsThePathWithoutQueryOrFragment) {
  struct Case {
    const char* address;
    // std::nullopt means the address is not under the origin at all, which differs from the bare
    // origin, whose path is "/".
    std::optional<std::string_view> expected;
  };
  const Case cases[] = {
      {"qvexam://localhost/setup?once=ab#x", "/setup"},
      {"qvexam://localhost/bar", "/bar"},
      {"qvexam://localhost", "/"},
      {"qvexam://localhost?x", "/"},
      {"qvexam://localhost/bar/", "/bar/"},
      {"qvexam://localhostx/bar", std::nullopt},
      {"https://kings.example.org/bar", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(local_path(c.address, "qvexam://localhost"), c.expected) << c.address;
  }
}

}  // namespace
}  // namespace qv
