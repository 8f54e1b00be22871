/*
 * Checks resolve_school, which turns the text typed for a school into the address of its portal or
 * refuses it with a message. The tests hand tables of inputs to check, which builds the expected
 * Result through expected_of and compares it with the returned one, so a refusal has to carry the
 * exact sentence. Addresses for plain codes are built from default_portal_domain(), so the tables
 * hold for whatever domain is built in, and the last test checks the form of that domain itself.
 */
#include "config/school.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// Refusals are compared as whole strings, and the NewConfig tests spell out the same three
// sentences, so a change of wording has to be made there too.
const std::string empty_text = "Enter your school's code or web address.";
const std::string not_a_school = "That doesn't look like a school code or web address.";
const std::string use_https = "Use the school's https:// address.";

// Takes the code as it should appear in the address: trimming and lower-casing are what the tests
// expect of resolve_school, so they are not done here.
std::string under_domain(std::string_view code) {
  return "https://" + std::string(code) + "." + std::string(default_portal_domain());
}

struct Case {
  std::string input;
  std::string portal;   // expected portal address, or empty when refused
  std::string message;  // expected message when refused
};

// An empty portal decides that a refusal is expected; the message of a case with a portal is never
// looked at.
Result<std::string> expected_of(const Case& c) {
  if (c.portal.empty()) return fail(c.message);
  return c.portal;
}

// A failed row does not stop the loop, and the brackets in the output make blanks at either end of
// the input visible.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_school(c.input), expected_of(c)) << "input: [" << c.input << "]";
  }
}

TEST(ResolveSchool, SchoolCodes) {
  // Trimming comes before the character test, so blanks around a code pass while one inside it is
  // refused. A code has at most 63 characters, the limit of a DNS label, because it becomes one
  // label of the host name. A bare "localhost" counts as a code; it takes a scheme or a port to
  // make it a host.
  check({
      {"Kings", under_domain("kings"), ""},
      {"  Kings \t\r\n", under_domain("kings"), ""},
      {"\u00A0Kings\u3000\u2029", under_domain("kings"), ""},  // Unicode White_Space
      {"KINGS-COLLEGE", under_domain("kings-college"), ""},
      {"k", under_domain("k"), ""},
      {"42", under_domain("42"), ""},
      {"\u212Aings", under_domain("kings"), ""},  // the Kelvin sign lower-cases to k
      {"localhost", under_domain("localhost"), ""},
      {std::string(63, 'a'), under_domain(std::string(63, 'a')), ""},
      {std::string(64, 'a'), "", not_a_school},
      {"-kings", "", not_a_school},
      {"kings-", "", not_a_school},
      {"kings_college", "", not_a_school},
      {"kings college", "", not_a_school},
      {"kings\u00A0college", "", not_a_school},
      {"\u200Bkings", "", not_a_school},  // a zero-width space is not white space
  });
}

TEST(ResolveSchool, EmptyInput) {
  // Text that is blank after trimming gets the prompt to enter something, not the complaint about
  // its form.
  check({
      {"", "", empty_text},
      {"   ", "", empty_text},
      {"\t\r\n\u2003\u00A0", "", empty_text},
  });
}

TEST(ResolveSchool, WebAddresses) {
  // Scheme, host and port are kept and everything after them is dropped, which is why spaces or é
  // in a path do no harm. Without a scheme https is assumed, and http is accepted here for local
  // hosts.
  check({
      {"exams.example.org", "https://exams.example.org", ""},
      {"HTTPS://Exams.Example.ORG/login?next=1#top", "https://exams.example.org", ""},
      {"exams.example.org:8443/exams", "https://exams.example.org:8443", ""},
      {"exams.example.org?x=1", "https://exams.example.org", ""},
      {"exams.example.org#top", "https://exams.example.org", ""},
      {"https://exams.example.org/a path with spaces/é", "https://exams.example.org", ""},
      {"https://my-school.example.org", "https://my-school.example.org", ""},
      {"localhost:3000", "https://localhost:3000", ""},
      {"http://localhost:3000/exam", "http://localhost:3000", ""},
      {"HTTP://LOCALHOST", "http://localhost", ""},
      {"http://127.0.0.1", "http://127.0.0.1", ""},
      {"http://127.0.0.1:5000/", "http://127.0.0.1:5000", ""},
      {"http://[::1]:8080", "http://[::1]:8080", ""},
      {"https://\u212Aings.Example.org", "https://kings.example.org", ""},
  });
}

TEST(ResolveSchool, RefusedAddresses) {
  // A well-formed remote host with http gets the hint about https; the other rows get the general
  // refusal. A single label such as "intranet" is no host, though localhost is.
  check({
      {"http://exams.example.org", "", use_https},
      {"http://exams.example.org:8080/x", "", use_https},
      {"ftp://exams.example.org", "", not_a_school},
      {"file:///etc/passwd", "", not_a_school},
      {"https://user@exams.example.org", "", not_a_school},
      {"user:secret@exams.example.org", "", not_a_school},
      {"https://", "", not_a_school},
      {"https:///exams", "", not_a_school},
      {"https://exams..example.org", "", not_a_school},
      {"https://exams.example.org.", "", not_a_school},
      {"https://.example.org", "", not_a_school},
      {"https://-exams.example.org", "", not_a_school},
      {"https://exams-.example.org", "", not_a_school},
      {"https://intranet", "", not_a_school},
      {"https://ex\u00E4mple.org", "", not_a_school},
      {"https://\u0435xams.example.org", "", not_a_school},  // Cyrillic e
      {"https://exams_1.example.org", "", not_a_school},
      // The host test comes before the scheme test.
      {"http://intranet", "", not_a_school},
      {"http://exams..example.org", "", not_a_school},
      {"ftp://intranet", "", not_a_school},
  });
}

TEST(ResolveSchool, LocalIpv6WithoutPortIsTheLocalHost) {
  // The colons of an IPv6 address look like the one before a port: cut at the last colon, "[::1]"
  // would fall into "[:" and "1]". The local address therefore has to be recognised whole when no
  // port follows.
  check({
      {"http://[::1]", "http://[::1]", ""},
      {"http://[::1]/exam", "http://[::1]", ""},
      {"[::1]", "https://[::1]", ""},
      // Any other bracketed address is cut at its last colon as before, and refused.
      {"http://[::2]", "", not_a_school},
      {"https://[fe80::1]", "", not_a_school},
  });
}

TEST(ResolveSchool, DropsTheDefaultPortOfTheScheme) {
  // The port is compared by value, so 0443 goes like 443, and a colon with nothing after it goes
  // too. The rows with 4430 and 44 would catch a comparison of leading digits alone.
  check({
      {"https://exams.example.org:443", "https://exams.example.org", ""},
      {"exams.example.org:443/login", "https://exams.example.org", ""},
      {"http://localhost:80", "http://localhost", ""},
      {"http://[::1]:80", "http://[::1]", ""},
      {"http://127.0.0.1:80/", "http://127.0.0.1", ""},
      {"https://exams.example.org:0443", "https://exams.example.org", ""},
      {"https://localhost:", "https://localhost", ""},
      // Only the scheme's own default goes.
      {"https://exams.example.org:80", "https://exams.example.org:80", ""},
      {"http://localhost:443", "http://localhost:443", ""},
      {"https://exams.example.org:4430", "https://exams.example.org:4430", ""},
      {"https://exams.example.org:44", "https://exams.example.org:44", ""},
  });
}

TEST(ResolveSchool, DefaultDomainIsBuiltIn) {
  // A dot is put between code and domain, so a domain with its own leading dot would produce an
  // empty label, as in "kings..".
  EXPECT_FALSE(default_portal_domain().empty());
  EXPECT_FALSE(default_portal_domain().starts_with('.'));
  EXPECT_FALSE(default_portal_domain().ends_with('.'));
}

}  // namespace
}  // namespace qv
