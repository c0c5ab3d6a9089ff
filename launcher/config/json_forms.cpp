/*
 * Converts the program's records to and from JSON, driven by one field table per record. Writing
 * goes through toValue, which turns a record into an ordered JSON value, and writeInto, which
 * prints that value with its own escaping and indentation. Reading goes the other way: parse
 * repairs the text, measures its nesting and builds a value, then readInto walks the same tables
 * to fill a record. The templates pick their branch by type at compile time, so a new record needs
 * a table here and an instantiation at the end.
 */
#include "config/json_forms.h"

#include <cmath>
#include <limits>
#include <tuple>

#include "common/text.h"

namespace zv::json {
namespace {

// ---- Field tables: key, member, omitted when empty ----

template <class R, class M>
struct Field {
  // Written exactly as it stands; reading also accepts it in another ASCII case when the exact key
  // is missing.
  const char* key;
  M R::*member;
  // When set, a value that isEmpty accepts is left out on writing. For an optional list it also
  // decides how an empty array is read.
  bool omitEmpty;
};
// Lets the tables below write Field{...} and have the record and member types deduced from the
// member pointer.
template <class R, class M>
Field(const char*, M R::*, bool) -> Field<R, M>;

// Left without a definition on purpose: a type that has no specialization fails the Record test
// below and is handled as a plain value or a list.
template <class R>
struct Fields;

// `name` appears in reading errors, and `list` sets the order in which fields are written and
// read.
template <>
struct Fields<UserSettings> {
  static constexpr const char* name = "UserSettings";
  static constexpr auto list =
      std::make_tuple(Field{"config_domain", &UserSettings::ConfigDomain, false},
                      Field{"game_directory", &UserSettings::GameDirectory, false},
                      Field{"selected_realm", &UserSettings::SelectedRealm, false},
                      Field{"windowed", &UserSettings::Windowed, false},
                      Field{"resolution_x", &UserSettings::ResolutionX, false},
                      Field{"resolution_y", &UserSettings::ResolutionY, false},
                      Field{"language", &UserSettings::Language, false},
                      Field{"custom_realms", &UserSettings::CustomRealms, true});
};

// is_custom is left out when false, so a realm that is not custom is written without that key.
template <>
struct Fields<Realm> {
  static constexpr const char* name = "Realm";
  static constexpr auto list = std::make_tuple(
      Field{"id", &Realm::ID, false}, Field{"name", &Realm::Name, false},
      Field{"host", &Realm::Host, false}, Field{"port", &Realm::Port, false},
      Field{"status", &Realm::Status, false}, Field{"region", &Realm::Region, false},
      Field{"description", &Realm::Description, true}, Field{"is_custom", &Realm::IsCustom, true});
};

template <>
struct Fields<RemoteConfig> {
  static constexpr const char* name = "RemoteConfig";
  static constexpr auto list = std::make_tuple(
      Field{"launcher", &RemoteConfig::Launcher, false},
      Field{"expected_game_version", &RemoteConfig::ExpectedGameVersion, true},
      Field{"game_default_args", &RemoteConfig::GameDefaultArgs, false},
      Field{"realms", &RemoteConfig::Realms, false}, Field{"news", &RemoteConfig::News, false},
      Field{"manifest_url", &RemoteConfig::ManifestURL, true});
};

template <>
struct Fields<NewsItem> {
  static constexpr const char* name = "NewsItem";
  static constexpr auto list = std::make_tuple(
      Field{"id", &NewsItem::ID, false}, Field{"title", &NewsItem::Title, false},
      Field{"category", &NewsItem::Category, false}, Field{"date", &NewsItem::Date, false},
      Field{"summary", &NewsItem::Summary, false}, Field{"action_url", &NewsItem::ActionURL, true});
};

// The two version keys and the two mandatory keys are separate members; each is read and written
// on its own, with no fallback from one to the other here.
template <>
struct Fields<LauncherUpdateInfo> {
  static constexpr const char* name = "LauncherUpdateInfo";
  static constexpr auto list =
      std::make_tuple(Field{"latest_version", &LauncherUpdateInfo::LatestVersion, false},
                      Field{"version", &LauncherUpdateInfo::Version, false},
                      Field{"download_url", &LauncherUpdateInfo::DownloadURL, false},
                      Field{"checksum_sha256", &LauncherUpdateInfo::ChecksumSHA256, false},
                      Field{"mandatory_update", &LauncherUpdateInfo::MandatoryUpdate, false},
                      Field{"mandatory", &LauncherUpdateInfo::Mandatory, false},
                      Field{"signature_ed25519", &LauncherUpdateInfo::SignatureEd25519, true},
                      Field{"size", &LauncherUpdateInfo::Size, true});
};

template <>
struct Fields<LauncherManifest> {
  static constexpr const char* name = "LauncherManifest";
  static constexpr auto list =
      std::make_tuple(Field{"version", &LauncherManifest::Version, false},
                      Field{"latest_version", &LauncherManifest::LatestVersion, false},
                      Field{"download_url", &LauncherManifest::DownloadURL, false},
                      Field{"checksum_sha256", &LauncherManifest::ChecksumSHA256, false},
                      Field{"mandatory", &LauncherManifest::Mandatory, false},
                      Field{"mandatory_update", &LauncherManifest::MandatoryUpdate, false},
                      Field{"changelog", &LauncherManifest::Changelog, true},
                      Field{"signature_ed25519", &LauncherManifest::SignatureEd25519, true},
                      Field{"size", &LauncherManifest::Size, true});
};

template <>
struct Fields<GameManifest> {
  static constexpr const char* name = "GameManifest";
  static constexpr auto list = std::make_tuple(Field{"version", &GameManifest::Version, false},
                                               Field{"files", &GameManifest::Files, false});
};

// The patch fields are left out when empty, while path, md5 and size are written even then.
template <>
struct Fields<ManifestFile> {
  static constexpr const char* name = "ManifestFile";
  static constexpr auto list = std::make_tuple(
      Field{"path", &ManifestFile::Path, false}, Field{"md5", &ManifestFile::MD5, false},
      Field{"size", &ManifestFile::Size, false}, Field{"patch_url", &ManifestFile::PatchURL, true},
      Field{"patch_md5", &ManifestFile::PatchMD5, true},
      Field{"patch_size", &ManifestFile::PatchSize, true});
};

// No field may be left out, so zero counts and empty texts still appear in the output.
template <>
struct Fields<PatchProgress> {
  static constexpr const char* name = "PatchProgress";
  static constexpr auto list =
      std::make_tuple(Field{"status", &PatchProgress::Status, false},
                      Field{"message", &PatchProgress::Message, false},
                      Field{"current_file", &PatchProgress::CurrentFile, false},
                      Field{"files_completed", &PatchProgress::FilesCompleted, false},
                      Field{"total_files", &PatchProgress::TotalFiles, false},
                      Field{"bytes_downloaded", &PatchProgress::BytesDownloaded, false},
                      Field{"total_bytes", &PatchProgress::TotalBytes, false},
                      Field{"progress", &PatchProgress::Progress, false},
                      Field{"speed_mbs", &PatchProgress::SpeedMBs, false});
};

template <>
struct Fields<GameVersionStatus> {
  static constexpr const char* name = "GameVersionStatus";
  static constexpr auto list =
      std::make_tuple(Field{"installed_version", &GameVersionStatus::InstalledVersion, false},
                      Field{"expected_version", &GameVersionStatus::ExpectedVersion, false},
                      Field{"match", &GameVersionStatus::Match, false},
                      Field{"message", &GameVersionStatus::Message, false});
};

template <>
struct Fields<UpdateCheckResult> {
  static constexpr const char* name = "UpdateCheckResult";
  static constexpr auto list =
      std::make_tuple(Field{"has_update", &UpdateCheckResult::HasUpdate, false},
                      Field{"current_version", &UpdateCheckResult::CurrentVersion, false},
                      Field{"latest_version", &UpdateCheckResult::LatestVersion, false},
                      Field{"download_url", &UpdateCheckResult::DownloadURL, false},
                      Field{"mandatory_update", &UpdateCheckResult::MandatoryUpdate, false},
                      Field{"message", &UpdateCheckResult::Message, false});
};

// True just for types with a table above. It selects the record branch in isEmpty, toValue and
// readValue, which must be tested ahead of the generic branches.
template <class T>
concept Record = requires {
  Fields<T>::list;
};

// ---- Writing ----

template <class T>
bool isEmpty(const T& v) {
  // Zero and false count as empty, a record never does, and a list is empty both when absent and
  // when it holds nothing.
  if constexpr (std::is_same_v<T, std::string>) {
    return v.empty();
  } else if constexpr (std::is_arithmetic_v<T>) {
    return v == T{};
  } else if constexpr (Record<T>) {
    return false;
  } else {
    return !v.has_value() || v->empty();  // OptionalList
  }
}

// Declared ahead because listToValue and toValue call each other for lists of records.
template <class T>
Ordered toValue(const T& v);

template <class T>
Ordered listToValue(const OptionalList<T>& list) {
  // An absent list becomes null and a present but empty one becomes [], so the two stay distinct
  // unless the field is omitted when empty.
  if (!list) return nullptr;
  Ordered arr = Ordered::array();
  for (const auto& item : *list) arr.push_back(toValue(item));
  return arr;
}

template <class T>
Ordered toValue(const T& v) {
  if constexpr (Record<T>) {
    Ordered obj = Ordered::object();
    // The fold visits the fields in table order. With an empty Description and an empty Name, a
    // Realm gets no "description" key but does get "name" with an empty string. Both arms of the
    // conditional are void because the assignment is wanted only for its effect.
    std::apply(
        [&](const auto&... field) {
          ((field.omitEmpty && isEmpty(v.*(field.member))
                ? void()
                : void(obj[field.key] = toValue(v.*(field.member)))),
           ...);
        },
        Fields<T>::list);
    return obj;
  } else if constexpr (requires { v.has_value(); }) {
    return listToValue(v);
  } else if constexpr (requires { v.begin(); } && !std::is_same_v<T, std::string>) {
    // A plain vector is wrapped, at the cost of a copy, so that it shares listToValue; being
    // present, it gives [] when empty and never null. Strings are excluded by the condition since
    // they have begin() as well.
    return listToValue(std::optional(v));
  } else {
    return Ordered(v);
  }
}

// The dump supplies the quotes and the standard JSON escapes and keeps other characters as UTF-8.
// The `replace` handler turns invalid bytes into U+FFFD, where the default handler would throw.
void escapeInto(std::string& out, const std::string& text) {
  const std::string dumped =
      Ordered(text).dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
  for (size_t i = 0; i < dumped.size(); ++i) {
    const char c = dumped[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < dumped.size() && dumped[i + 1] == '\x80' &&
               (dumped[i + 2] == '\xA8' || dumped[i + 2] == '\xA9')) {
      // Line and paragraph separators end a line in older script engines.
      out += dumped[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      // The separator takes three bytes; the loop's own step accounts for the third.
      i += 2;
    } else {
      out += c;
    }
  }
}

// A negative indent gives one compact line. With indent 2, {"a":[1]} puts "a" two spaces in, the 1
// four spaces in, and each closing bracket on its own line at the level where it was opened.
void writeInto(std::string& out, const Ordered& v, int indent, int level) {
  const auto newline = [&](int lvl) {
    if (indent < 0) return;
    out += '\n';
    out.append(static_cast<size_t>(indent) * static_cast<size_t>(lvl), ' ');
  };
  switch (v.type()) {
    case Ordered::value_t::object: {
      // Returning early keeps an empty object as "{}" instead of splitting it over two lines; the
      // array case does the same.
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        // The comma goes before every item but the first, so none trails the last one.
        if (!first) out += ',';
        first = false;
        newline(level + 1);
        escapeInto(out, key);
        out += indent < 0 ? ":" : ": ";
        writeInto(out, item, indent, level + 1);
      }
      newline(level);
      out += '}';
      return;
    }
    case Ordered::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        newline(level + 1);
        writeInto(out, item, indent, level + 1);
      }
      newline(level);
      out += ']';
      return;
    }
    case Ordered::value_t::string:
      escapeInto(out, v.get_ref<const std::string&>());
      return;
    case Ordered::value_t::number_float: {
      const double d = v.get<double>();
      // JSON has no form for NaN or infinity, so both are written as 0. Finite values get the
      // shortest digits that read back as the same double.
      out += std::isfinite(d) ? fmt::format("{}", d) : "0";
      return;
    }
    default:
      // Integers, booleans and null arrive here; their dump has no strings to escape and nothing
      // to indent.
      out += v.dump();
      return;
  }
}

// ---- Reading ----

const char* typeName(const Value& v) {
  switch (v.type()) {
    case Value::value_t::object:
      return "object";
    case Value::value_t::array:
      return "array";
    case Value::value_t::string:
      return "string";
    case Value::value_t::boolean:
      return "boolean";
    case Value::value_t::number_float:
      // Named apart from "number" so that an error about 1.5 in an integer field makes sense. The
      // parser also types 8085.0 as a float, so that gets the same message.
      return "number with a fraction";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
      return "number";
    default:
      return "null";
  }
}

Error typeError(const Value& v, std::string_view wanted) {
  return errorf("expected {}, got {}", wanted, typeName(v));
}

// Declared ahead because readRecord and readList call it for their members and items, and it calls
// them in turn.
template <class T>
Status readValue(const Value& v, T& out);

// Keys that match no field are ignored, and fields without a key keep the value `out` already had,
// so a caller can preset defaults. On failure the fields read before the bad one have already been
// changed.
template <class T>
Status readRecord(const Value& v, T& out) {
  if (!v.is_object()) return fail(typeError(v, "an object"));
  Status status;
  std::apply(
      [&](const auto&... field) {
        const auto one = [&](const auto& f) {
          // The fold below cannot be left early, so after the first error each remaining field
          // returns here and that error is the one reported.
          if (!status) return;
          auto it = v.find(f.key);
          if (it == v.end()) {
            // The exact key wins; only when it is missing is the first key equal apart from ASCII
            // case taken, such as "Language" for "language".
            for (auto cand = v.begin(); cand != v.end(); ++cand) {
              if (equalFold(cand.key(), f.key)) {
                it = cand;
                break;
              }
            }
          }
          // An explicit null counts as a missing key and leaves the member alone.
          if (it == v.end() || it->is_null()) return;
          auto& member = out.*(f.member);
          if (auto ok = readValue(*it, member); !ok) {
            // Each level puts its own place in front, so a bad port in the second custom realm
            // reads "UserSettings.custom_realms: [1]: Realm.port: expected an integer, got
            // string".
            status = fail(wrap(ok.error(), "{}.{}: {}", Fields<T>::name, f.key));
            return;
          }
          // An empty list that writing leaves out reads as left out, so what is saved reads
          // back the same.
          if constexpr (requires { member.reset(); }) {
            // "custom_realms": [] therefore ends up absent, while "realms": [] stays a present,
            // empty list because that field is always written.
            if (f.omitEmpty && isEmpty(member)) member.reset();
          }
        };
        (one(field), ...);
      },
      Fields<T>::list);
  return status;
}

template <class T>
Status readList(const Value& v, std::vector<T>& out) {
  if (!v.is_array()) return fail(typeError(v, "an array"));
  // Items are collected aside and moved over at the end, so a bad item leaves `out` as it was.
  std::vector<T> items;
  items.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    T item{};
    // A null item is kept as a default-made one, not dropped, so the list keeps its length and
    // positions.
    if (!v[i].is_null()) {
      if (auto ok = readValue(v[i], item); !ok) return fail(wrap(ok.error(), "[{}]: {}", i));
    }
    items.push_back(std::move(item));
  }
  out = std::move(items);
  return {};
}

template <class T>
Status readValue(const Value& v, T& out) {
  if constexpr (Record<T>) {
    return readRecord(v, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return fail(typeError(v, "a string"));
    out = v.get<std::string>();
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return fail(typeError(v, "a boolean"));
    out = v.get<bool>();
    return {};
  } else if constexpr (std::is_same_v<T, int64_t>) {
    // The library counts unsigned values as integers too, hence the second test. Negative literals
    // are parsed as signed and take this branch; the others are parsed as unsigned and are checked
    // against the range below.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
      out = v.get<int64_t>();
      return {};
    }
    if (v.is_number_unsigned()) {
      const uint64_t u = v.get<uint64_t>();
      // 9223372036854775807 is the largest value accepted; one more is refused instead of turning
      // negative in the cast.
      if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        return failf("number {} does not fit a 64-bit integer", u);
      }
      out = static_cast<int64_t>(u);
      return {};
    }
    return fail(typeError(v, "an integer"));
  } else if constexpr (std::is_same_v<T, double>) {
    // Whole numbers are accepted too, so a progress of 50 reads as 50.0.
    if (!v.is_number()) return fail(typeError(v, "a number"));
    out = v.get<double>();
    return {};
  } else if constexpr (requires { out.has_value(); }) {
    // Assigning the finished vector makes the optional present even for [], and a failed read
    // leaves its former content in place.
    typename T::value_type items;
    if (auto ok = readList(v, items); !ok) return ok;
    out = std::move(items);
    return {};
  } else {
    return readList(v, out);
  }
}

// Where the first JSON value ends, and how deep it nests, found without recursion.
struct Scan {
  // Deepest count of open brackets reached; a bare scalar has depth 0.
  size_t depth = 0;
  // Offset just past the first value, so it can serve directly as a substring length.
  size_t end = 0;
};

// Follows only quotes, brackets and white space and does not check the grammar: "[}" counts as
// closed here and is left for the parser to reject. For {"a":[1]} followed by more text, the
// result is depth 2 and end 9.
Scan scan(std::string_view text) {
  Scan s;
  size_t level = 0;
  bool inString = false;
  bool started = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
        // Outside any bracket the string is itself the whole value.
        if (level == 0) return {s.depth, i + 1};
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        started = true;
        break;
      case '[':
      case '{':
        started = true;
        s.depth = std::max(s.depth, ++level);
        break;
      case ']':
      case '}':
        // Guards the unsigned level against wrapping below zero on a stray closing bracket, which
        // stays in the text for the parser.
        if (level == 0) break;
        --level;
        if (level == 0) return {s.depth, i + 1};
        break;
      case ' ':
      case '\t':
      case '\n':
      case '\r':
        // White space ends a bare scalar: "12 34" ends at 2. Before the value has started it is
        // skipped.
        if (started && level == 0) return {s.depth, i};
        break;
      default:
        started = true;
    }
  }
  // Reached when a bracket or string is left open, or when a bare scalar runs up to the end of the
  // text.
  s.end = text.size();
  return s;
}

}  // namespace

template <class T>
Ordered toJson(const T& value) {
  return toValue(value);
}

std::string write(const Ordered& value, int indent) {
  std::string out;
  writeInto(out, value, indent, 0);
  return out;
}

Result<Value> parse(std::string_view text, bool firstValueOnly) {
  // Hand-edited files saved in a legacy code page still load, each stray byte as U+FFFD.
  std::string repaired;
  // `repaired` is declared outside this block because `text` becomes a view of it and is used
  // until the function returns. Valid text is not copied.
  if (validUtf8Prefix(text) != text.size()) {
    repaired = toValidUtf8(text);
    text = repaired;
  }
  const Scan s = scan(text);
  // Checked before parsing, so the parser does not build a value nested beyond the limit.
  if (s.depth > kMaxDepth) return failf("JSON nests deeper than {} levels", kMaxDepth);
  // With firstValueOnly, whatever follows the first value is ignored; without it, the parser
  // refuses trailing text other than white space.
  std::string_view body = firstValueOnly ? text.substr(0, s.end) : text;
  // With exceptions turned off, a syntax error yields a discarded value, which the next test
  // detects.
  Value v = Value::parse(body, nullptr, false);
  if (v.is_discarded()) {
    if (trimSpace(body).empty()) return failf("unexpected end of JSON input");
    // Parse once more with exceptions on, only to learn the parser's own description.
    try {
      const Value again = Value::parse(body);
    } catch (const Value::exception& e) {
      return failf("invalid JSON: {}", e.what());
    }
    return failf("invalid JSON");
  }
  return v;
}

template <class T>
Status readInto(const Value& value, T& out) {
  // A top-level null succeeds and leaves `out` untouched, matching how a null field is treated.
  if (value.is_null()) return {};
  return readValue(value, out);
}

// The templates are defined in this source file, so other sources can link only to the types
// instantiated here; using another type compiles there but fails at link time.
#define ZV_JSON_FORMS(T)                \
  template Ordered toJson<T>(const T&); \
  template Status readInto<T>(const Value&, T&);

ZV_JSON_FORMS(UserSettings)
ZV_JSON_FORMS(Realm)
ZV_JSON_FORMS(RemoteConfig)
ZV_JSON_FORMS(NewsItem)
ZV_JSON_FORMS(LauncherUpdateInfo)
ZV_JSON_FORMS(LauncherManifest)
ZV_JSON_FORMS(GameManifest)
ZV_JSON_FORMS(ManifestFile)
ZV_JSON_FORMS(PatchProgress)
ZV_JSON_FORMS(GameVersionStatus)
ZV_JSON_FORMS(UpdateCheckResult)
ZV_JSON_FORMS(std::string)
ZV_JSON_FORMS(int64_t)
ZV_JSON_FORMS(bool)
ZV_JSON_FORMS(double)
ZV_JSON_FORMS(std::vector<Realm>)
#undef ZV_JSON_FORMS

}  // namespace zv::json
