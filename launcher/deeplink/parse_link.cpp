#include "deeplink/parse_link.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <optional>

#include <curl/curl.h>
#include <fmt/format.h>

#include "common/text.h"
#include "config/custom_realms.h"
#include "config/realm_host.h"

namespace zv::deeplink {
namespace {

// Stands in for a port that is missing, not a plain number or outside 1 to 65535.
constexpr int64_t kDefaultPort = 28000;
// The authority words that only say what the link is for.
constexpr std::string_view kPlaceholders[] = {"add-realm", "realm"};

using Query = std::map<std::string, std::string>;  // each key's first value

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Query decoding: "+" is a blank, "%XY" a byte; a malformed escape gives nothing.
std::optional<std::string> unescapeQueryPart(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] != '%') {
      out += text[i];
    } else {
      // Two more characters must follow the percent sign: in "a%4" i is 1 and the size 3, so the
      // escape is cut short and the whole text is refused.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "%0D" gives 0 * 16 + 13, a carriage return, so decoded values can hold control characters;
      // firstHost looks for them.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
  }
  return out;
}

// Pairs that cannot be decoded, and pairs holding ';', are left out.
Query parseQuery(std::string_view query) {
  Query pairs;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    const size_t eq = pair.find('=');
    // Splitting comes before decoding, so an escaped "%26" or "%3D" stays part of its value. Only
    // the first "=" divides: "name=a=b" gives "a=b".
    auto key = unescapeQueryPart(pair.substr(0, eq));
    auto value = unescapeQueryPart(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    // try_emplace leaves an existing key alone. A pair that failed to decode claims no key, so
    // "host=%zz&host=b" yields b.
    if (key && value) pairs.try_emplace(std::move(*key), std::move(*value));
  }
  return pairs;
}

// The first listed key with a value that is not blank, trimmed.
std::string firstFilled(const Query& query, std::initializer_list<const char*> keys) {
  // Keys are tried in the caller's order, not the link's, and a blank value passes on to the next:
  // "name=+&title=Home" gives Home.
  for (const char* key : keys) {
    if (auto it = query.find(key); it != query.end()) {
      if (auto value = trimSpace(it->second); !value.empty()) return std::string(value);
    }
  }
  return {};
}

// As firstFilled, but a value holding a control character is taken whole, so the host check
// refuses it: trimming "x\r" would turn it into another host.
std::string firstHost(const Query& query) {
  for (const char* key : {"host", "address", "ip"}) {
    if (auto it = query.find(key); it != query.end()) {
      if (holdsControlCharacter(it->second)) return it->second;
      if (auto value = trimSpace(it->second); !value.empty()) return std::string(value);
    }
  }
  return {};
}

struct HostPort {
  std::string host;
  std::string port;
};

// host:port or [v6]:port; nothing when the text has no port or too many colons.
std::optional<HostPort> splitHostPort(std::string_view authority) {
  if (startsWith(authority, "[")) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos || close + 1 >= authority.size() ||
        authority[close + 1] != ':') {
      return std::nullopt;
    }
    return HostPort{std::string(authority.substr(1, close - 1)),
                    std::string(authority.substr(close + 2))};
  }
  const size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view host = authority.substr(0, colon);
  // A second colon means a bare IPv6 address such as "::1", where the last colon starts no port.
  if (host.find(':') != std::string_view::npos) return std::nullopt;
  return HostPort{std::string(host), std::string(authority.substr(colon + 1))};
}

int64_t portFrom(std::string_view text) {
  text = trimSpace(text);
  int64_t port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The number must use up the whole text, so "80x", "0", "70000" and an empty text all give 28000
  // instead of an error.
  if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) {
    return kDefaultPort;
  }
  return port;
}

// The host and port part as written in the link, without any user part.
std::string_view authorityOf(std::string_view rest) {
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  return authority;
}

std::string_view stripQuotes(std::string_view text) {
  while (!text.empty() && (text.front() == '"' || text.front() == '\'')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
  return text;
}

// Checks the link with curl's URL parser and hands back its raw query.
Result<std::string> queryOf(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return failf("failed to parse URL: out of memory");
  const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(),
                                    CURLU_ALLOW_SPACE | CURLU_NO_AUTHORITY);
  if (rc != CURLUE_OK) {
    return fail(wrap(makeError(curl_url_strerror(rc)), "failed to parse URL: {}"));
  }
  char* raw = nullptr;
  // Flags of 0 keep the percent escapes for parseQuery. A link without a query is no error and
  // yields empty text.
  if (curl_url_get(parsed.get(), CURLUPART_QUERY, &raw, 0) != CURLUE_OK || !raw) {
    return std::string();
  }
  std::unique_ptr<char, CurlTextDeleter> query(raw);
  return std::string(query.get());
}

}  // namespace

// Compares from the first character, so the caller has to trim first; a quoted link does not match
// here.
bool isDeeplinkArgument(std::string_view trimmed) {
  return trimmed.size() >= kSchemePrefix.size() && startsWith(trimmed, kSchemePrefix);
}

Result<Realm> ParseDeeplinkURL(std::string_view url) {
  std::string_view text = trimSpace(url);
  if (text.empty()) return failf("empty URL");
  text = stripQuotes(text);
  if (!startsWith(text, kSchemePrefix)) return failf("invalid scheme, expected {}:", kScheme);
  const std::string slashes = std::string(kSchemePrefix) + "//";
  text.remove_prefix(startsWith(text, slashes) ? slashes.size() : kSchemePrefix.size());

  auto rawQuery = queryOf("http://" + std::string(text));
  if (!rawQuery) return fail(rawQuery.error());
  const Query query = parseQuery(*rawQuery);

  std::string host = firstHost(query);
  const auto queryPort = query.find("port");
  std::string portText = queryPort == query.end() ? "" : queryPort->second;

  const std::string_view authority = authorityOf(text);
  if (host.empty() && !authority.empty() &&
      std::ranges::find(kPlaceholders, authority) == std::end(kPlaceholders)) {
    if (auto split = splitHostPort(authority)) {
      host = split->host;
      // A port in the query wins even when it is unusable: "host:5000?port=x" ends at 28000, not
      // 5000.
      if (portText.empty()) portText = split->port;
    } else {
      host = std::string(authority);  // the check below takes a [v6]'s brackets off
    }
  }
  if (host.empty()) return failf("host address missing in deeplink URL");
  auto checked = checkRealmHost(host);
  if (!checked) return fail(wrap(checked.error(), "invalid host address in deeplink URL: {}"));
  host = std::move(*checked);

  Realm realm;
  realm.Port = portFrom(portText);
  realm.ID = customRealmID(host, realm.Port);
  realm.Name = firstFilled(query, {"name", "title"});
  if (realm.Name.empty()) realm.Name = fmt::format("Realm {}:{}", host, realm.Port);
  // Moved from last, since the ID and the fallback name above are built from host.
  realm.Host = std::move(host);
  realm.Status = "online";
  realm.Region = firstFilled(query, {"region"});
  if (realm.Region.empty()) realm.Region = "Custom";
  if (auto it = query.find("description"); it != query.end()) {
    realm.Description = std::string(trimSpace(it->second));
  }
  realm.IsCustom = true;
  return realm;
}

}  // namespace zv::deeplink
