// The school's sign-in hosts: one address each, the list from --sign-in or the setup page's
// field, and the lists config.json may hold.
#include "config/sign_in.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

using List = std::vector<std::string>;

TEST(ResolveSignIn, Table) {
  struct Case {
    std::string input;
    Result<std::string> expected;
  };
  const Case cases[] = {
      {"login.example.org", "https://login.example.org"},
      {"  HTTPS://Login.Example.org/authorize?x=1#y ", "https://login.example.org"},
      {"https://login.example.org:443/x", "https://login.example.org"},
      {"https://login.example.org:8443", "https://login.example.org:8443"},
      {"http://localhost:4000/auth", "http://localhost:4000"},
      {"http://127.0.0.1:9", "http://127.0.0.1:9"},
      {"http://[::1]:80", "http://[::1]"},
      {"localhost", "https://localhost"},  // no school codes here: a host
      {"http://login.example.org", fail("Use the sign-in host's https:// address: http://login.example.org")},
      {"http://127.0.0.2:4000", fail("Use the sign-in host's https:// address: http://127.0.0.2:4000")},
      {"ftp://login.example.org", fail("That doesn't look like a sign-in host's web address: ftp://login.example.org")},
      {"login", fail("That doesn't look like a sign-in host's web address: login")},
      {"user@login.example.org", fail("That doesn't look like a sign-in host's web address: user@login.example.org")},
      {"login .example.org", fail("That doesn't look like a sign-in host's web address: login .example.org")},
      {"", fail("Enter the sign-in host's web address.")},
      {" \t", fail("Enter the sign-in host's web address.")},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_sign_in(c.input), c.expected) << c.input;
}

TEST(ResolveSignInList, Table) {
  struct Case {
    List texts;
    Result<List> expected;
  };
  const Case cases[] = {
      {{}, List{}},
      {{"login.example.org", "https://mfa.example.net/x"},
       List{"https://login.example.org", "https://mfa.example.net"}},
      {{"login.example.org", "HTTPS://LOGIN.example.org:443/other"},
       fail("The sign-in host https://login.example.org is given twice.")},
      {{"login.example.org", "http://login.example.net"},
       fail("Use the sign-in host's https:// address: http://login.example.net")},
      {{"login.example.org", ""}, fail("Enter the sign-in host's web address.")},
      {List(9, "a.example.org"), fail("At most 8 sign-in hosts can be set.")},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve_sign_in_list(c.texts), c.expected);
  // Eight is still allowed. The names h0 to h7 have to differ, or the list would be refused for a
  // repeated host.
  List eight;
  for (int i = 0; i < 8; ++i) eight.push_back("h" + std::to_string(i) + ".example.org");
  EXPECT_TRUE(resolve_sign_in_list(eight));
}

TEST(SplitSignInText, Table) {
  // Blanks, line ends, commas and semicolons all separate, and a run of them counts as one. No
  // empty piece may come out, since resolve_sign_in_list refuses the whole list for an empty
  // entry. The pieces are not checked or changed here.
  const std::pair<std::string, List> cases[] = {
      {"", {}},
      {" \n ,; ", {}},
      {"login.example.org", {"login.example.org"}},
      {"a.example.org b.example.org", {"a.example.org", "b.example.org"}},
      {" a.example.org,\r\nb.example.org;;c.example.org\t", {"a.example.org", "b.example.org", "c.example.org"}},
  };
  for (const auto& [text, pieces] : cases) EXPECT_EQ(split_sign_in_text(text), pieces) << text;
}

TEST(IsSignInList, OnlyWhatTheSetupWrites) {
  const std::pair<List, bool> cases[] = {
      {{}, true},
      {{"https://login.example.org"}, true},
      {{"https://login.example.org", "http://localhost:4000"}, true},
      {{"login.example.org"}, false},                     // not as it resolves
      {{"https://Login.example.org"}, false},             // not lower-cased
      {{"https://login.example.org/"}, false},            // a path
      {{"https://login.example.org:443"}, false},         // the default port kept
      {{"http://login.example.org"}, false},              // not https
      {{"https://login.example.org", "https://login.example.org"}, false},  // twice
      {{""}, false},
      {List(9, "https://login.example.org"), false},
  };
  for (const auto& [list, valid] : cases) {
    // The label must not call front() on the empty list, which would be undefined behaviour.
    EXPECT_EQ(is_sign_in_list(list), valid) << (list.empty() ? "" : list.front());
  }
}

}  // namespace
}  // namespace qv
