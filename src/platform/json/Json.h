#pragma once

#include "platform/foundation/Result.h"

#include <boost/json/array.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace zorvane::json {

// Parses JSON text. Without fragments the top level must be an object or an array; with them a bare
// text, number, Boolean or null is accepted too. Invalid UTF-8 is rejected.
// The tree is allocated from `storage` (the default heap when none is given).
Result<boost::json::value> parse(std::string_view bytes, bool allowFragments = false,
                                 boost::json::storage_ptr storage = {});

// Compact JSON text of a value.
std::string serialize(const boost::json::value& value);

// The length of `serialize(value)`, counted without writing it: what a value costs where a message has a size
// limit.
std::size_t serializedSize(const boost::json::value& value);
std::size_t serializedSize(const boost::json::array& array);

// Indented JSON text of a value (two blanks per level, one member per line), for bodies meant to be read.
std::string prettyPrint(const boost::json::value& value);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The bytes with every ill-formed UTF-8 sequence replaced by U+FFFD, so that what we write is always
// valid JSON text.
std::string sanitizeUtf8(std::string_view bytes);

// The snake-case key conversion of the token-refresh decoder: "token_expire_date" -> "tokenExpireDate";
// keys whose underscores all stand at the start or the end pass unchanged.
std::string convertFromSnakeCase(std::string_view key);

} // namespace zorvane::json
