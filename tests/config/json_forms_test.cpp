/*
 * Checks the JSON form of the records in both directions. encode leaves out certain empty fields
 * and escapes markup; decode accepts differences in key case, unknown keys, nulls and stray bytes,
 * but fails the whole read on a value of the wrong type. parse gives the bare value, which
 * readInto lays over a record that may already hold values. The last test covers rules of the
 * launcher records themselves, apart from JSON.
 */
#include "config/json_forms.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// Omission is decided field by field: the realm drops an empty text and a false is_custom, while
// the launcher block writes its empty texts and false flags.
TEST(JsonWrite, OmitsEmptyFieldsAndWritesAbsentListsAsNull) {
  Realm realm{"r1", "Main", "10.0.0.1", 28000, "online", "EU", "", false};
  EXPECT_EQ(
      json::encode(realm),
      R"({"id":"r1","name":"Main","host":"10.0.0.1","port":28000,"status":"online","region":"EU"})");
  realm.IsCustom = true;
  EXPECT_TRUE(json::encode(realm).ends_with(R"("region":"EU","is_custom":true})"));

  RemoteConfig config;
  EXPECT_EQ(
      json::encode(config),
      R"({"launcher":{"latest_version":"","version":"","download_url":"","checksum_sha256":"",)"
      R"("mandatory_update":false,"mandatory":false},"game_default_args":"","realms":null,"news":null})");
  config.Realms.emplace();
  EXPECT_NE(json::encode(config).find(R"("realms":[])"), std::string::npos);
}

TEST(JsonWrite, EscapesMarkupCharactersAndRoundTrips) {
  NewsItem item{"1", "Patch <notes> & fixes", "News", "July 30, 2026", "a\u2028b", ""};
  const std::string text = json::encode(item);
  EXPECT_NE(text.find(R"("Patch \u003cnotes\u003e \u0026 fixes")"), std::string::npos);
  EXPECT_NE(text.find(R"(a\u2028b)"), std::string::npos);
  EXPECT_EQ(*json::decode<NewsItem>(text), item);
}

TEST(JsonWrite, NumbersInPlainAndShortestForm) {
  PatchProgress p;
  // This is 2^53 + 1, which a double cannot hold; going through one would end the number in 992.
  p.BytesDownloaded = 9007199254740993;
  p.Progress = 100;
  // The digits expected for this are the shortest that read back as the same double.
  p.SpeedMBs = 140.0 / 3.0;
  const std::string text = json::encode(p);
  EXPECT_NE(text.find(R"("bytes_downloaded":9007199254740993)"), std::string::npos);
  EXPECT_NE(text.find(R"("progress":100,)"), std::string::npos);
  EXPECT_NE(text.find(R"("speed_mbs":46.666666666666664})"), std::string::npos);
  EXPECT_DOUBLE_EQ(json::decode<PatchProgress>(text)->SpeedMBs, p.SpeedMBs);
}

TEST(JsonRead, MatchesKeysIgnoringCaseButPrefersTheExactOne) {
  auto s = json::decode<UserSettings>(R"({"Config_Domain":"https://a.example","language":"DE"})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->ConfigDomain, "https://a.example");
  EXPECT_EQ(s->Language, "DE");
  // The exact key wins although the other spelling comes first in the text.
  auto m = json::decode<LauncherManifest>(R"({"Version":"9.9.9","version":"1.0.0"})");
  EXPECT_EQ(m->Version, "1.0.0");
}

TEST(JsonRead, NullAndUnknownKeysLeaveFieldsAlone) {
  // The preset values show that null means "keep what is there", not "reset to empty or false".
  UserSettings s;
  s.Language = "EN";
  s.Windowed = true;
  ASSERT_TRUE(
      json::readInto(*json::parse(R"({"language":null,"windowed":null,"extra":{"x":[1]}})"), s));
  EXPECT_EQ(s.Language, "EN");
  EXPECT_TRUE(s.Windowed);
}

struct BadCase {
  const char* text;
  const char* why;
};

TEST(JsonRead, AWrongTypeFailsTheWholeRead) {
  // The two large integers lie one above INT64_MAX and one below INT64_MIN. 1.0 is refused for its
  // notation, though its value is whole.
  const BadCase cases[] = {
      {R"({"port":"28000"})", "string for an integer"},
      {R"({"port":28000.5})", "fraction for an integer"},
      {R"({"port":1.0})", "float notation for an integer"},
      {R"({"port":9223372036854775808})", "integer out of range"},
      {R"({"port":-9223372036854775809})", "integer out of range below"},
      {R"({"name":{"a":1}})", "object for a text"},
      {R"({"is_custom":"true"})", "string for a boolean"},
      {R"(["id"])", "array for a record"},
  };
  for (const auto& c : cases) {
    auto r = json::decode<Realm>(c.text);
    EXPECT_FALSE(r) << c.why;
  }
  auto r = json::decode<Realm>(R"({"port":"28000"})");
  EXPECT_NE(r.error().message.find("Realm.port"), std::string::npos) << r.error().message;
  EXPECT_EQ(json::decode<Realm>(R"({"port":9223372036854775807})")->Port, INT64_MAX);
}

TEST(JsonRead, ListsInsideRecords) {
  auto m = json::decode<GameManifest>(
      R"({"version":"1.4.2","files":[{"path":"a.dll","md5":"AB","size":3},null]})");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->Files->size(), 2u);
  EXPECT_EQ((*m->Files)[0].Size, 3);
  // A null element is not skipped but becomes a record with default fields, so the list keeps its
  // length of 2.
  EXPECT_EQ((*m->Files)[1], ManifestFile{});
  EXPECT_FALSE(json::decode<GameManifest>(R"({"files":[{"size":"3"}]})"));
  EXPECT_FALSE(json::decode<GameManifest>(R"({"files":{}})"));
  EXPECT_FALSE(json::decode<GameManifest>(R"({"files":null})")->Files.has_value());
}

// With true as the second argument, reading ends at the close of the first whole value; a value
// cut short still fails. In the last case the inner braces sit inside a string and do not end the
// object.
TEST(JsonRead, FirstValueOnlyIgnoresTrailingText) {
  EXPECT_EQ(json::decode<GameManifest>(R"({"version":"1"} trailing {garbage)", true)->Version, "1");
  EXPECT_FALSE(json::decode<GameManifest>(R"({"version":"1"} trailing)"));
  EXPECT_FALSE(json::decode<GameManifest>(R"({"version":"1")", true));
  EXPECT_EQ(json::decode<GameManifest>("{\"version\":\"}{\"}x", true)->Version, "}{");
}

TEST(JsonRead, StrayBytesReadAsReplacementCharacters) {
  // A Latin-1 "é" in a path and in the version.
  auto m = json::decode<GameManifest>(
      "{\"version\":\"1.0\xE9\",\"files\":[{\"path\":\"data/caf\xE9.pak\",\"md5\":\"x\"}]}");
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->Version, "1.0\xEF\xBF\xBD");
  ASSERT_TRUE(m->Files && m->Files->size() == 1);
  EXPECT_EQ(m->Files->front().Path, "data/caf\xEF\xBF\xBD.pak");
  // The depth limit holds for repaired text too.
  EXPECT_FALSE(json::parse("\xE9" + std::string(100000, '[')));
}

TEST(JsonRead, DeepNestingIsRefusedWithoutRecursion) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The brackets balance, so depth alone can be the reason for the refusal.
  auto r = json::parse(deep);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("deeper"), std::string::npos);
  EXPECT_FALSE(json::parse(std::string(100000, '{')));
}

TEST(LauncherRecords, VersionAndMandatoryRules) {
  // LatestVersion counts only when Version is blank, and it comes back trimmed: " 1.2.0 " gives
  // "1.2.0". With both blank the result is empty.
  LauncherManifest m;
  m.Version = "   ";
  m.LatestVersion = " 1.2.0 ";
  EXPECT_EQ(m.GetVersion(), "1.2.0");
  m.Version = "2.0.0";
  EXPECT_EQ(m.GetVersion(), "2.0.0");
  m.Version = m.LatestVersion = " ";
  EXPECT_EQ(m.GetVersion(), "");

  LauncherUpdateInfo u;
  EXPECT_FALSE(u.IsMandatory());
  u.MandatoryUpdate = true;
  EXPECT_TRUE(u.IsMandatory());
  u = {};
  // Either flag alone makes the update mandatory.
  u.Mandatory = true;
  EXPECT_TRUE(u.IsMandatory());
}

}  // namespace
}  // namespace zv
