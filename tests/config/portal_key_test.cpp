/*
 * Covers the portal key from the rule for entering it to the hash it yields for a URL.
 * request_address and request_hash must reproduce vectors shared with the portal's check, so that
 * both sides agree. portal_request_hash adds a condition: it gives a hash only when a key is set
 * and the URL has the portal's origin. The system's HMAC-SHA-256 is checked separately against
 * published values.
 */
#include "config/portal_key.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/os.h"
#include "config/pin.h"
#include "embedded/portal_check_vectors.h"

namespace qv {
namespace {

// The vectors the portal's own check (portal-check/) is tested with too.
TEST(RequestHash, SharedVectors) {
  const auto vectors = nlohmann::json::parse(embedded::portal_check_vectors());
  const auto keys = vectors.at("keys").get<std::vector<std::string>>();
  // These stop the test, because with no keys or cases the loops below would pass without
  // comparing anything.
  ASSERT_EQ(keys.size(), 2u);
  ASSERT_GE(vectors.at("cases").size(), 20u);
  for (const auto& c : vectors.at("cases")) {
    const auto url = c.at("url").get<std::string>();
    // A null in the vectors means that the function must return nullopt.
    const auto address = c.at("address").is_null()
                             ? std::nullopt
                             : std::optional<std::string>(c.at("address").get<std::string>());
    EXPECT_EQ(request_address(url), address) << url;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // Null covers the whole case; otherwise hash i belongs to key i.
      const auto expected = c.at("hashes").is_null()
                                ? std::nullopt
                                : std::optional<std::string>(c.at("hashes").at(i));
      EXPECT_EQ(request_hash(keys[i], url), expected) << url;
    }
  }
}

TEST(RequestHash, HmacOfTheSystem) {
  // RFC 4231, test cases 2 and 6 (a key longer than the block).
  EXPECT_EQ(hex_lower(os::hmac_sha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // SHA-256 works in 64-byte blocks, so HMAC first hashes this 131-byte key, a step that "Jefe"
  // doesn't reach.
  EXPECT_EQ(hex_lower(os::hmac_sha256(std::string(131, '\xaa'),
                                      "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(RequestHash, OnlyThePortalsOrigin) {
  const std::string portal = "https://kings.example.org";
  const std::optional<std::string> key = std::string(32, 'k');
  struct Case {
    std::string url;
    bool signed_;
  };
  // Scheme, host and port must all match; a shared text prefix isn't enough. Capitals in the host
  // and an explicit :443, the https default, leave the origin unchanged. In the row with "@", the
  // portal's name is only user info and the host is evil.test.
  const Case cases[] = {
      {"https://kings.example.org/", true},
      {"https://kings.example.org/paper?id=7#q", true},
      {"https://KINGS.example.org:443/paper", true},
      {"https://kings.example.org", true},
      {"https://kings.example.org?x", true},
      {"http://kings.example.org/paper", false},       // another scheme is another origin
      {"https://kings.example.org:8443/paper", false},  // and another port
      {"https://kings.example.org.evil.test/paper", false},
      {"https://kings.example.organ/paper", false},
      {"https://evil.test/https://kings.example.org/", false},
      {"https://evil.test/?https://kings.example.org/", false},
      {"https://kings.example.org@evil.test/", false},
      {"https://sign-in.example.org/login", false},
      {"qvexam://localhost/bar.html", false},
      {"about:blank", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const auto header = portal_request_hash(portal, key, c.url);
    EXPECT_EQ(header.has_value(), c.signed_) << c.url;
    // The origin decides only whether there is a hash; its value is the one request_hash gives for
    // the same URL.
    if (header) {
      EXPECT_EQ(header, request_hash(*key, c.url)) << c.url;
    }
  }
  EXPECT_EQ(portal_request_hash(portal, std::nullopt, "https://kings.example.org/"), std::nullopt);
  EXPECT_EQ(portal_request_hash("http://127.0.0.1:8080", key, "http://127.0.0.1:8080/a"),
            request_hash(*key, "http://127.0.0.1:8080/a"));
  // Port 80801 starts with the portal's 8080, so a prefix comparison would wrongly accept it.
  EXPECT_EQ(portal_request_hash("http://127.0.0.1:8080", key, "http://127.0.0.1:80801/a"),
            std::nullopt);
}

TEST(PortalKeyRule, Table) {
  const std::string message =
      "The portal key must be 32 to 256 characters: letters, digits and punctuation, no spaces.";
  // Lengths 32 and 256 are themselves allowed. The rows with a space or newline are 33 characters
  // long, so only the character rule can refuse them.
  const struct {
    std::string key;
    bool kept;
  } cases[] = {
      {std::string(32, 'a'), true},
      {std::string(256, 'Z'), true},
      {"k3y/With+Punctuation=and~Length>32!#$%&()*,-.:;<?@[]^_`{|}", true},
      {std::string(31, 'a'), false},
      {std::string(257, 'a'), false},
      {"", false},
      {std::string(16, 'a') + " " + std::string(16, 'a'), false},
      {std::string(32, 'a') + "\n", false},
      {std::string(30, 'a') + "\xc3\xa9", false},  // 32 bytes, not ASCII
  };
  for (const auto& c : cases) {
    // An accepted key returns nullopt; a refused one returns the same message whichever part of
    // the rule it breaks.
    const auto refused = check_portal_key(c.key);
    EXPECT_EQ(!refused.has_value(), c.kept) << c.key;
    if (refused) {
      EXPECT_EQ(*refused, message);
    }
  }
}

}  // namespace
}  // namespace qv
