#include "json/json.hpp"

#include <array>

namespace orvane::json {
namespace {

// The white space of Unicode text: ASCII 9-13 and 28-32, and the spaces below in UTF-8
// (U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). A
// table of nineteen entries, since the JSON layer does not link a Unicode library.
constexpr std::array<std::string_view, 19> WIDE_SPACES = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool is_ascii_space(char c) { return (c >= 9 && c <= 13) || (c >= 28 && c <= 32); }

std::size_t space_at_start(std::string_view text) {
    if (is_ascii_space(text.front())) return 1;
    for (std::string_view space : WIDE_SPACES)
        if (text.starts_with(space)) return space.size();
    return 0;
}

std::size_t space_at_end(std::string_view text) {
    if (is_ascii_space(text.back())) return 1;
    for (std::string_view space : WIDE_SPACES)
        if (text.ends_with(space)) return space.size();
    return 0;
}

}  // namespace

std::string_view without_byte_order_mark(std::string_view text) {
    constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
    if (text.starts_with(BYTE_ORDER_MARK)) text.remove_prefix(BYTE_ORDER_MARK.size());
    return text;
}

std::string_view trim(std::string_view text) {
    for (std::size_t size; !text.empty() && (size = space_at_start(text)) > 0;) text.remove_prefix(size);
    for (std::size_t size; !text.empty() && (size = space_at_end(text)) > 0;) text.remove_suffix(size);
    return text;
}

}  // namespace orvane::json
