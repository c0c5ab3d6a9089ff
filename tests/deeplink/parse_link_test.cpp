/*
 * Tests how a zv-emu-launcher: link becomes a realm. One table pairs links with the whole Realm
 * they must produce, the other pairs links with the error they must end in. Together they fix the
 * steps: outer blanks and quotes go, the scheme must match, host and port come from the query or
 * the authority, and a host that is no address is refused. The last test covers the looser check
 * of whether a command-line argument counts as a link at all.
 */
#include "deeplink/parse_link.h"

#include <gtest/gtest.h>

#include "config/json_forms.h"

namespace zv::deeplink {
namespace {

// Leaves out the status and the custom flag, which the loop below expects to be "online" and true
// for each row. Region and description have defaults, so a row names them only when its link does.
struct Want {
  std::string id, name, host;
  int64_t port;
  std::string region = "Custom";
  std::string description = "";
};

TEST(ParseDeeplinkURL, Realms) {
  // In the authority, add-realm and realm are action words and not hosts, but the spelling must
  // match: Add-Realm is taken as a host. In the query "+" decodes to a space, so host=+ is blank
  // and the search moves on to address.
  const struct {
    const char* link;
    Want want;
  } cases[] = {
      {"zv-emu-launcher://add-realm?host=10.0.0.5&port=901&name=My%20Realm",
       {"custom-10-0-0-5-901", "My Realm", "10.0.0.5", 901}},
      {"zv-emu-launcher:10.0.0.5:902",
       {"custom-10-0-0-5-902", "Realm 10.0.0.5:902", "10.0.0.5", 902}},
      {"zv-emu-launcher:10.0.0.5:902?port=903",
       {"custom-10-0-0-5-903", "Realm 10.0.0.5:903", "10.0.0.5", 903}},
      {"zv-emu-launcher://10.0.0.5",
       {"custom-10-0-0-5-28000", "Realm 10.0.0.5:28000", "10.0.0.5", 28000}},
      {"zv-emu-launcher://add-realm?ip=10.0.0.5&port=70000",
       {"custom-10-0-0-5-28000", "Realm 10.0.0.5:28000", "10.0.0.5", 28000}},
      {"zv-emu-launcher://add-realm?ip=10.0.0.5&port=abc",
       {"custom-10-0-0-5-28000", "Realm 10.0.0.5:28000", "10.0.0.5", 28000}},
      {"zv-emu-launcher://add-realm?ip=10.0.0.5&port=0",
       {"custom-10-0-0-5-28000", "Realm 10.0.0.5:28000", "10.0.0.5", 28000}},
      {"zv-emu-launcher://add-realm?ip=10.0.0.5&port=%2065535%20",
       {"custom-10-0-0-5-65535", "Realm 10.0.0.5:65535", "10.0.0.5", 65535}},
      // Quotes from both ends, blanks outside them.
      {"  \"'zv-emu-launcher://realm?host=h&name=Q'\"  ", {"custom-h-28000", "Q", "h", 28000}},
      // host, then address, then ip; blank values do not count; the first value of a key wins.
      {"zv-emu-launcher://realm?host=+&address=a.example&ip=1.2.3.4",
       {"custom-a-example-28000", "Realm a.example:28000", "a.example", 28000}},
      {"zv-emu-launcher://realm?ip=+1.2.3.4%20",
       {"custom-1-2-3-4-28000", "Realm 1.2.3.4:28000", "1.2.3.4", 28000}},
      {"zv-emu-launcher://realm?ip=1.2.3.4&host=h1&host=h2",
       {"custom-h1-28000", "Realm h1:28000", "h1", 28000}},
      {"zv-emu-launcher://realm?host=h&name=%20&title=T&region=+EU+&description=+a%26b+",
       {"custom-h-28000", "T", "h", 28000, "EU", "a&b"}},
      {"zv-emu-launcher://realm?host=h&name=First&name=Second",
       {"custom-h-28000", "First", "h", 28000}},
      // The id is always made from host and port.
      {"zv-emu-launcher://realm?host=h&id=mine&status=offline",
       {"custom-h-28000", "Realm h:28000", "h", 28000}},
      // The authority: IPv6 in brackets, its port unless the query names one.
      {"zv-emu-launcher://[2001:db8::1]:905",
       {"custom-2001-db8--1-905", "Realm 2001:db8::1:905", "2001:db8::1", 905}},
      {"zv-emu-launcher://[::1]", {"custom---1-28000", "Realm ::1:28000", "::1", 28000}},
      // A bracketed IPv6 address in the query, without a port: the brackets go the same way.
      {"zv-emu-launcher://realm?host=[::1]", {"custom---1-28000", "Realm ::1:28000", "::1", 28000}},
      {"zv-emu-launcher://realm?ip=%5B2001:db8::1%5D&port=7",
       {"custom-2001-db8--1-7", "Realm 2001:db8::1:7", "2001:db8::1", 7}},
      {"zv-emu-launcher://10.0.0.5:902?port=",
       {"custom-10-0-0-5-902", "Realm 10.0.0.5:902", "10.0.0.5", 902}},
      {"zv-emu-launcher://10.0.0.5:902?port=+",
       {"custom-10-0-0-5-28000", "Realm 10.0.0.5:28000", "10.0.0.5", 28000}},
      {"zv-emu-launcher://game.example/any/path?name=N",
       {"custom-game-example-28000", "N", "game.example", 28000}},
      {"zv-emu-launcher://Add-Realm",
       {"custom-Add-Realm-28000", "Realm Add-Realm:28000", "Add-Realm", 28000}},
      {"zv-emu-launcher://?host=h", {"custom-h-28000", "Realm h:28000", "h", 28000}},
      // Pairs that do not decode are dropped, the rest still count.
      {"zv-emu-launcher://realm?name=%zz&host=h", {"custom-h-28000", "Realm h:28000", "h", 28000}},
  };
  for (const auto& c : cases) {
    auto realm = ParseDeeplinkURL(c.link);
    ASSERT_TRUE(realm) << c.link << ": " << realm.error().message;
    const Want& w = c.want;
    // Comparing the whole record shows that id=mine and status=offline in a link have no effect.
    EXPECT_EQ(*realm,
              (Realm{w.id, w.name, w.host, w.port, "online", w.region, w.description, true}))
        << c.link << " gave " << json::encode(*realm);
  }
}

TEST(ParseDeeplinkURL, Errors) {
  const struct {
    const char* link;
    // A text ending in ": " is a prefix, with further detail expected after it; the others must
    // match in full.
    const char* message;
  } cases[] = {
      {"", "empty URL"},
      {" \t\n", "empty URL"},
      {"\" zv-emu-launcher://h\"", "invalid scheme, expected zv-emu-launcher:"},
      {"ZV-EMU-LAUNCHER://h", "invalid scheme, expected zv-emu-launcher:"},
      {"https://h", "invalid scheme, expected zv-emu-launcher:"},
      {"zv-emu-launcher://realm?title=X&host=%20", "host address missing in deeplink URL"},
      {"zv-emu-launcher://add-realm", "host address missing in deeplink URL"},
      {"zv-emu-launcher:", "host address missing in deeplink URL"},
      {"zv-emu-launcher://[::1", "failed to parse URL: Bad IPv6 address"},
      {"zv-emu-launcher://h:abc", "failed to parse URL: "},
      {"zv-emu-launcher://a b", "failed to parse URL: "},
      // A host must be an address: it becomes an option of the game client's command line.
      {"zv-emu-launcher://add-realm?host=1.2.3.4%22%20-ExecCmds=%22quit",
       "invalid host address in deeplink URL: "},
      {"zv-emu-launcher://add-realm?host=1.2.3.4%22+-ExecCmds=%22quit&port=1",
       "invalid host address in deeplink URL: "},
      {"zv-emu-launcher://realm?host=h%20x", "invalid host address in deeplink URL: "},
      {"zv-emu-launcher://realm?address=%27h%27", "invalid host address in deeplink URL: "},
      {"zv-emu-launcher://realm?ip=-ExecCmds", "invalid host address in deeplink URL: "},
      {"zv-emu-launcher://realm?host=h%1B%5B2J", "invalid host address in deeplink URL: "},
      {"zv-emu-launcher://realm?host=h%0A-x", "invalid host address in deeplink URL: "},
      {"zv-emu-launcher://realm?host=h%00", "invalid host address in deeplink URL: "},
      // A control character at either end is refused, not trimmed off into another host.
      {"zv-emu-launcher://realm?host=x%0D", "invalid host address in deeplink URL: "},
      {"zv-emu-launcher://realm?address=%0Ax.example", "invalid host address in deeplink URL: "},
      {"zv-emu-launcher://realm?ip=10.0.0.5%09", "invalid host address in deeplink URL: "},
      {"zv-emu-launcher://realm?host=x%C2%85", "invalid host address in deeplink URL: "},
      {"zv-emu-launcher://realm?host=%0D&address=x", "invalid host address in deeplink URL: "},
      {"zv-emu-launcher://realm?host=10.0.0.5:902", "invalid host address in deeplink URL: "},
      {"zv-emu-launcher://-h", "invalid host address in deeplink URL: "},
      {"zv-emu-launcher://h-:5", "invalid host address in deeplink URL: "},
  };
  for (const auto& c : cases) {
    auto realm = ParseDeeplinkURL(c.link);
    ASSERT_FALSE(realm) << c.link;
    const std::string& got = realm.error().message;
    if (std::string_view(c.message).ends_with(": ")) {
      // The length check demands some detail after the prefix, and the underlying error must be
      // kept as the cause.
      EXPECT_TRUE(got.starts_with(c.message) && got.size() > std::strlen(c.message))
          << c.link << ": " << got;
      EXPECT_TRUE(realm.error().cause) << c.link;
    } else {
      EXPECT_EQ(got, c.message) << c.link;
    }
  }
}

// Only the scheme with its colon is looked at, in exact case. "zv-emu-launcher:" therefore counts
// as a link, although ParseDeeplinkURL reports a missing host for it.
TEST(ParseDeeplinkURL, CommandLineArgumentsThatCountAsLinks) {
  EXPECT_TRUE(isDeeplinkArgument("zv-emu-launcher:"));
  EXPECT_TRUE(isDeeplinkArgument("zv-emu-launcher://h"));
  EXPECT_FALSE(isDeeplinkArgument("zv-emu-launcher"));
  EXPECT_FALSE(isDeeplinkArgument("Zv-emu-launcher://h"));
  EXPECT_FALSE(isDeeplinkArgument("C:\\Games\\file.txt"));
}

}  // namespace
}  // namespace zv::deeplink
