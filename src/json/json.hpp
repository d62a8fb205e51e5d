#pragma once
// JSON values, reading and the two text forms. Values are Boost.JSON values: objects
// keep insertion order and find keys through a hash index.
#include "failures.hpp"

#include <boost/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::json {

using Value = boost::json::value;
using Object = boost::json::object;
using Array = boost::json::array;
using String = boost::json::string;

// The text is not valid UTF-8 (a different failure from a syntax error).
struct Utf8Error : InvalidValueError {
    using InvalidValueError::InvalidValueError;
};
// The text is UTF-8 but not JSON.
struct SyntaxError : InvalidValueError {
    using InvalidValueError::InvalidValueError;
};

// Parses JSON text; NaN, Infinity and -Infinity are accepted as numbers, and of
// repeated keys the last one wins. Raises Utf8Error for bytes that are not UTF-8 and
// SyntaxError, with line, column and character position, for anything else.
Value parse(std::string_view text);

// Reads a whole file as bytes; raises IoError (NotFoundError, PermissionFailure) on failure.
std::string read_file(const std::filesystem::path& path);

// The file form: four-space indentation, ": ", shortest exact floats, non-ASCII
// unescaped, platform line endings, no final line break. Raises InvalidValueError
// for a text that is not valid UTF-8.
std::string to_file_text(const Value& value);

// The answer form: compact, non-ASCII unescaped, members in stored order, NaN and
// Infinity written as null (the file keeps what it holds).
std::string to_compact_text(const Value& value);

// The text without a leading UTF-8 byte-order mark, which some editors write.
std::string_view without_byte_order_mark(std::string_view text);

// Whether a NaN or an infinity stands anywhere in the value.
bool holds_non_finite(const Value& value);

// Trims leading and trailing white space: ASCII's and Unicode's (no-break, ideographic and
// the other spaces), as text is stripped throughout the program.
std::string_view trim(std::string_view text);

}  // namespace orvane::json
