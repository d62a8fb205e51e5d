// The common reading path: Boost.JSON's parser with a handler of our own, which takes
// floating-point numbers from their text with std::from_chars. Boost 1.81 computes
// them itself and misses the nearest double for many numbers (one in five of a random
// sample), which would change stored values at every rewrite.
#include "json/json.hpp"
#include "json/parse_detail.hpp"
#include "json/utf8.hpp"

#include <boost/json/basic_parser_impl.hpp>

#include <charconv>
#include <cstdio>

namespace orvane::json {

namespace {

using boost::json::error_code;
using boost::json::string_view;

// The correctly rounded value of a number's text; outside the range of doubles
// (1e400, 1e-400) Boost's own infinity or zero stands.
double exact_double(std::string_view literal, double approximate) {
    double value = approximate;
    auto [end, failure] = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    return failure == std::errc() ? value : approximate;
}

// Builds the value on a value_stack, as Boost's own parser does. The whole text is
// given in one call, so a number always arrives whole; long texts with escapes may
// come in parts.
struct ValueBuilder {
    static constexpr std::size_t max_object_size = Object::max_size();
    static constexpr std::size_t max_array_size = Array::max_size();
    static constexpr std::size_t max_key_size = String::max_size();
    static constexpr std::size_t max_string_size = String::max_size();

    boost::json::value_stack stack;

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_object_begin(error_code&) { return true; }
    bool on_object_end(std::size_t size, error_code&) {
        stack.push_object(size);
        return true;
    }
    bool on_array_begin(error_code&) { return true; }
    bool on_array_end(std::size_t size, error_code&) {
        stack.push_array(size);
        return true;
    }
    bool on_key_part(string_view part, std::size_t, error_code&) {
        stack.push_chars(part);
        return true;
    }
    bool on_key(string_view key, std::size_t, error_code&) {
        stack.push_key(key);
        return true;
    }
    bool on_string_part(string_view part, std::size_t, error_code&) {
        stack.push_chars(part);
        return true;
    }
    bool on_string(string_view text, std::size_t, error_code&) {
        stack.push_string(text);
        return true;
    }
    bool on_number_part(string_view, error_code&) { return true; }
    bool on_int64(std::int64_t number, string_view, error_code&) {
        stack.push_int64(number);
        return true;
    }
    bool on_uint64(std::uint64_t number, string_view, error_code&) {
        stack.push_uint64(number);
        return true;
    }
    bool on_double(double number, string_view literal, error_code&) {
        stack.push_double(exact_double(std::string_view(literal.data(), literal.size()), number));
        return true;
    }
    bool on_bool(bool flag, error_code&) {
        stack.push_bool(flag);
        return true;
    }
    bool on_null(error_code&) {
        stack.push_null();
        return true;
    }
    bool on_comment_part(string_view, error_code&) { return true; }
    bool on_comment(string_view, error_code&) { return true; }
};

bool starts_with_non_finite_number(std::string_view text, std::size_t offset) {
    std::string_view rest = text.substr(std::min(offset, text.size()));
    bool after_minus = offset > 0 && text[offset - 1] == '-';
    return rest.starts_with("NaN") || rest.starts_with("Infinity") || rest.starts_with("-Infinity") ||
           (after_minus && rest.starts_with("Infinity"));
}

std::string describe_unexpected(std::string_view text, std::size_t offset) {
    auto byte = static_cast<unsigned char>(text[offset]);
    if (byte < 0x20 || byte == 0x7F) {
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "Unexpected control character U+%04X", byte);
        return buffer;
    }
    std::size_t length = 1;
    while (offset + length < text.size() && (static_cast<unsigned char>(text[offset + length]) & 0xC0) == 0x80)
        ++length;
    return "Unexpected character '" + std::string(text.substr(offset, length)) + "'";
}

std::string describe_failure(std::string_view text, std::size_t offset, error_code failure) {
    if (trim(text).empty()) return "Expecting value";
    if (failure == boost::json::error::extra_data) return "Extra data";
    if (failure == boost::json::error::too_deep) return "Nesting too deep";
    if (offset >= text.size() || failure == boost::json::error::incomplete) return "Unexpected end of text";
    if (failure == boost::json::error::syntax) return describe_unexpected(text, offset);
    return failure.message();
}

}  // namespace

Value parse(std::string_view text) {
    boost::json::parse_options options;
    options.max_depth = detail::MAX_NESTING_DEPTH;
    boost::json::basic_parser<ValueBuilder> parser(options);
    parser.handler().stack.reset();
    error_code failure;
    std::size_t used = parser.write_some(false, text.data(), text.size(), failure);
    if (!failure && used < text.size()) failure = boost::json::error::extra_data;
    // Boost's parser takes only well-formed UTF-8 (in strings and keys; any other byte
    // outside ASCII is a syntax error), so a text it accepts needs no check of its own.
    if (!failure) return parser.handler().stack.release();
    if (auto fault = find_utf8_fault(text)) throw Utf8Error(describe_utf8_fault(text, *fault));

    if (starts_with_non_finite_number(text, used)) return detail::parse_with_non_finite_numbers(text);
    detail::raise_syntax_error(text, used, describe_failure(text, used, failure));
}


}  // namespace orvane::json
