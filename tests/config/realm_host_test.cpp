/*
 * Tests the rule for what may stand as a realm's host. One table lists hosts that pass, with the
 * form they are stored in, and another lists strings that are refused. The last test runs the same
 * rule over a whole list, where bad realms disappear, good ones keep their order, and the dropped
 * ones are named on stderr.
 */
#include "config/realm_host.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// Only enclosing brackets are removed: "[2001:DB8::A]" comes back with its capitals, and
// "play.example." keeps its final dot. An empty host passes too, which is why "no-host" survives
// in the list test.
TEST(CheckRealmHost, AddressesPassAsTheRealmStoresThem) {
  const struct {
    std::string host, stored;
  } cases[] = {
      {"", ""},
      {"10.0.0.5", "10.0.0.5"},
      {"255.255.255.255", "255.255.255.255"},
      {"localhost", "localhost"},
      {"Realm-1.play_eu.example", "Realm-1.play_eu.example"},
      {"play.example.", "play.example."},
      {"0x1f.example", "0x1f.example"},
      {"::1", "::1"},
      {"::", "::"},
      {"2001:db8::1", "2001:db8::1"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      {"fe80::", "fe80::"},
      {"::ffff:10.0.0.5", "::ffff:10.0.0.5"},
      {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:1.2.3.4"},
      // Brackets are the link's way of writing an IPv6 address, not part of it.
      {"[::1]", "::1"},
      {"[2001:DB8::A]", "2001:DB8::A"},
  };
  for (const auto& c : cases) {
    auto got = checkRealmHost(c.host);
    ASSERT_TRUE(got) << c.host << ": " << got.error().message;
    EXPECT_EQ(*got, c.stored) << c.host;
  }
}

// What would reach the game client's command line as more than an address.
TEST(CheckRealmHost, AnythingElseIsRefused) {
  // These are std::string because one row holds a NUL: built without the length 3 it would end at
  // "h", an acceptable host. The 64 letters near the end are one more than a DNS label may have.
  const std::string cases[] = {
      "1.2.3.4\" -ExecCmds=\"quit",
      "1.2.3.4 -ExecCmds=quit",
      " 10.0.0.5",
      "10.0.0.5 ",
      "\"10.0.0.5\"",
      "'h'",
      "-h",
      "-ExecCmds=quit",
      "h-.example",
      "h\x1b[31m",
      std::string("h\0x", 3),
      "h\r\n-x",
      "h\tx",
      "10.0.0.5:28000",
      "h:1",
      "[10.0.0.5]",
      "[::1]:28000",
      "[::1",
      "::1]",
      "a..b",
      ".",
      "h/x",
      "h\\x",
      "h%20x",
      "user@h",
      "m\xC3\xBCnchen.example",
      "256.0.0.1",
      "1.2.3",
      "010.0.0.5",
      "1.2.3.4.5",
      "1:2:3:4:5:6:7:8:9",
      "1::2::3",
      "12345::1",
      "1:2:3:4:5:6:7:8::",
      ":1",
      "1:",
      "fe80::1%eth0",
      "::ffff:300.1.1.1",
      std::string(64, 'a') + ".example",
      std::string(127, 'a') + "." + std::string(127, 'b'),
  };
  for (const std::string& host : cases) {
    auto got = checkRealmHost(host);
    // *got is evaluated only when the expectation fails, which is when it holds a value.
    EXPECT_FALSE(got) << host << " passed as " << *got;
    if (!got) {
      EXPECT_TRUE(got.error().message.starts_with("the host ")) << got.error().message;
    }
  }
}

TEST(CheckRealmHost, ACommunityListKeepsOnlyRealmsWithAddresses) {
  const auto realm = [](std::string id, std::string host) {
    Realm r;
    r.ID = std::move(id);
    r.Host = std::move(host);
    r.Port = 28000;
    return r;
  };
  std::vector<Realm> realms = {
      realm("eu", "eu.example"),     realm("attack", "1.2.3.4\" -ExecCmds=\"quit"),
      realm("v6", "[::1]"),          realm("no-host", ""),
      realm("escape", "\x1b]0;x\a"),
  };
  testing::internal::CaptureStderr();
  dropRealmsWithBadHosts(realms);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(realms.size(), 3u);
  EXPECT_EQ(realms[0].ID, "eu");
  EXPECT_EQ(realms[1].Host, "::1");
  EXPECT_EQ(realms[2].ID, "no-host");
  EXPECT_NE(log.find("\"attack\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"escape\""), std::string::npos) << log;
  // The host of "escape" starts with the byte 1B, which must not reach a terminal raw through the
  // log.
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
}

}  // namespace
}  // namespace zv
