#pragma once
// Strict UTF-8 checking: overlong forms, encoded surrogates and code points past
// U+10FFFF are refused, and a fault is described the way a UTF-8 decoder reports it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::json {

// The bytes [start, end) are the longest prefix of a character that cannot be completed.
struct Utf8Fault {
    std::size_t start;
    std::size_t end;
    const char* reason;  // "invalid start byte", "invalid continuation byte", "unexpected end of data"
};

std::optional<Utf8Fault> find_utf8_fault(std::string_view text);

// The length in bytes of the well-formed character at `pos`, or 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

// The text as UTF-8: unchanged when it is UTF-8 already, else read as Latin-1 (ISO 8859-1),
// which every byte string is, as older software writes its text fields.
std::string utf8_from_utf8_or_latin1(std::string text);

// "'utf-8' codec can't decode byte 0xff in position 3: invalid start byte", or
// "... can't decode bytes in position 3-4: ..." when the fault spans several bytes.
std::string describe_utf8_fault(std::string_view text, const Utf8Fault& fault);

}  // namespace orvane::json
