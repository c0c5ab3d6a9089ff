#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "config/records.h"

// The one place where records become JSON and JSON becomes records.
//
// Writing: keys in record order, omit-when-empty fields left out, an absent list as null,
// '<' '>' '&' escaped as \u003c \u003e \u0026, floats in shortest round-trip form.
// Reading: exact key first, else one equal but for letter case; unknown keys ignored; null
// leaves a field alone; a value of the wrong JSON type fails the whole read.
namespace zv::json {

using Ordered = nlohmann::ordered_json;
using Value = nlohmann::json;

// Records and the plain values that cross to the page.
template <class T>
Ordered toJson(const T& value);

// Serialises with the escaping and number rules above; indent < 0 writes one line.
std::string write(const Ordered& value, int indent = -1);

template <class T>
std::string encode(const T& value, int indent = -1) {
  return write(toJson(value), indent);
}

// Parses text into a JSON value. Nesting deeper than kMaxDepth is refused before parsing,
// so hostile input cannot exhaust the stack. With firstValueOnly, anything after the first
// complete value is ignored.
inline constexpr size_t kMaxDepth = 256;
Result<Value> parse(std::string_view text, bool firstValueOnly = false);

// Reads `value` into `out`, which keeps what it held for keys that are absent or null.
template <class T>
Status readInto(const Value& value, T& out);

// Parse + read into a fresh (all-empty) record.
template <class T>
Result<T> decode(std::string_view text, bool firstValueOnly = false) {
  auto parsed = ZV_TRY(parse(text, firstValueOnly));
  T out{};
  ZV_TRY(readInto(parsed, out));
  return out;
}

}  // namespace zv::json
