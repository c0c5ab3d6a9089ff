/*
 * Checks checkExternalURL from both sides: one test feeds it addresses it must accept, the other
 * feeds it addresses it must refuse and looks for a piece of the error message. Matching on the
 * message shows that an address failed for the expected reason and not through some other rule
 * that happened to catch it first.
 */
#include "shell/open_url.h"

#include <gtest/gtest.h>

namespace zv::shell {
namespace {

using namespace std::string_literals;

TEST(OpenURL, AcceptsWebAddresses) {
  for (const char* url : {
           "https://example.com",
           "http://example.com/path?q=1&r=2#frag",
           "HTTPS://Example.COM:8443/a%20b",
           "https://user@example.com/",
           "https://discord.gg/abc-def_1.2",
           "http://127.0.0.1:8088/files/server/config.json",
           "https://example.com/caf%C3%A9?x=%2F",
           "https://例え.jp/パス",
           "mailto:someone@example.com",
       }) {
    // The streamed text is evaluated only when the expectation fails, so error() is read only from
    // a status that holds one.
    EXPECT_TRUE(checkExternalURL(url)) << url << ": " << checkExternalURL(url).error().message;
  }
}

TEST(OpenURL, RefusesWhatIsNotAPlainWebAddress) {
  const struct {
    std::string url;
    const char* why;
  } cases[] = {
      {"https://a.com/\0x"s, "NUL"},
      {"", "no scheme"},
      {"example.com", "no scheme"},
      {"//example.com/path", "no scheme"},
      {"javascript:alert", "\"javascript\""},
      {"JavaScript:void", "\"javascript\""},
      {"data:text/html,hi", "\"data\""},
      {"file:///etc/passwd", "\"file\""},
      {"FTP://example.com/file", "\"ftp\""},
      {"http://", "no host"},
      {"https:///path", "no host"},
      {"http:example.com", "no host"},
      {"https://user@:443/", "no host"},
      {"https://example.com:80x/", "invalid port"},
      {"https://example.com/%zz", "invalid URL escape"},
      {"https://example.com/%4", "invalid URL escape"},
      {"1http://example.com", "does not parse"},
      {":example", "does not parse"},
      {"https://example.com/\xff", "UTF-8"},
      {"https://example.com/a b", "metacharacter"},
      {"https://example.com/\ta", "metacharacter"},
      {"https://example.com/\n", "metacharacter"},
      {"https://example.com/\r", "metacharacter"},
      {"https://example.com/\x01", "control character"},
      {"https://example.com/\x7f", "control character"},
      {"https://example.com/\xc2\x85", "control character U+0085"},
      {"https://example.com/\xe2\x80\x8b", "invisible character U+200B"},
      {"https://example.com/\xe2\x80\xae", "invisible character U+202E"},
      {"https://example.com/\xe2\x80\xa8", "invisible character U+2028"},
      {"https://example.com/\xef\xbb\xbf", "invisible character U+FEFF"},
      {"https://example.com/\xc2\xa0", "invisible character U+00A0"},
      {"https://example.com/\xe3\x80\x80", "invisible character U+3000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const Status ok = checkExternalURL(c.url);
    // Stops the test here if the address was accepted, since the next line reads error().
    ASSERT_FALSE(ok);
    EXPECT_NE(ok.error().message.find(c.why), std::string::npos) << ok.error().message;
  }
  for (char meta : std::string(";|`$\\<>*{}[]()~!")) {
    SCOPED_TRACE(std::string(1, meta));
    const Status ok = checkExternalURL("https://example.com/a" + std::string(1, meta) + "b");
    ASSERT_FALSE(ok);
    EXPECT_NE(ok.error().message.find("metacharacter"), std::string::npos) << ok.error().message;
  }
}

}  // namespace
}  // namespace zv::shell
