#include "json/utf8.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace orvane::json {

namespace {

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

// Documents are almost all ASCII, so sixteen bytes at a time are checked for a set high bit.
std::size_t skip_ascii(const unsigned char* data, std::size_t size, std::size_t pos) {
    while (pos + 16 <= size) {
        std::uint64_t first;
        std::uint64_t second;
        std::memcpy(&first, data + pos, 8);
        std::memcpy(&second, data + pos + 8, 8);
        if ((first | second) & HIGH_BITS) break;
        pos += 16;
    }
    while (pos < size && data[pos] < 0x80) ++pos;
    return pos;
}

struct SequenceRule {
    int continuations;
    unsigned char second_low;  // the allowed range of the second byte
    unsigned char second_high;
};

// Ranges of the second byte per lead byte, as in the table of well-formed sequences of
// the Unicode standard; a continuations count of 0 marks an invalid lead byte.
SequenceRule rule_for(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
    if (lead == 0xE0) return {2, 0xA0, 0xBF};
    if (lead == 0xED) return {2, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
    if (lead == 0xF0) return {3, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
    if (lead == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

// Checks the sequence that starts with a non-ASCII byte at `pos`; answers its length or
// the fault.
std::optional<Utf8Fault> check_sequence(const unsigned char* data, std::size_t size, std::size_t pos,
                                        std::size_t& length) {
    SequenceRule rule = rule_for(data[pos]);
    if (rule.continuations == 0) return Utf8Fault{pos, pos + 1, "invalid start byte"};
    for (int i = 1; i <= rule.continuations; ++i) {
        if (pos + i >= size) return Utf8Fault{pos, size, "unexpected end of data"};
        unsigned char byte = data[pos + i];
        unsigned char low = i == 1 ? rule.second_low : 0x80;
        unsigned char high = i == 1 ? rule.second_high : 0xBF;
        if (byte < low || byte > high) return Utf8Fault{pos, pos + i, "invalid continuation byte"};
    }
    length = static_cast<std::size_t>(rule.continuations) + 1;
    return std::nullopt;
}

}  // namespace

std::optional<Utf8Fault> find_utf8_fault(std::string_view text) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t size = text.size();
    std::size_t pos = skip_ascii(data, size, 0);
    while (pos < size) {
        std::size_t length = 0;
        if (auto fault = check_sequence(data, size, pos, length)) return fault;
        pos = skip_ascii(data, size, pos + length);
    }
    return std::nullopt;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    if (data[pos] < 0x80) return 1;
    std::size_t length = 0;
    return check_sequence(data, text.size(), pos, length) ? 0 : length;
}

std::string describe_utf8_fault(std::string_view text, const Utf8Fault& fault) {
    char buffer[160];
    if (fault.end - fault.start == 1) {
        std::snprintf(buffer, sizeof buffer, "'utf-8' codec can't decode byte 0x%02x in position %zu: %s",
                      static_cast<unsigned char>(text[fault.start]), fault.start, fault.reason);
    } else {
        std::snprintf(buffer, sizeof buffer, "'utf-8' codec can't decode bytes in position %zu-%zu: %s",
                      fault.start, fault.end - 1, fault.reason);
    }
    return buffer;
}

std::string utf8_from_utf8_or_latin1(std::string text) {
    if (!find_utf8_fault(text)) return text;
    std::string converted;
    converted.reserve(text.size() * 2);
    for (unsigned char byte : text) {
        if (byte < 0x80) {
            converted += char(byte);
        } else {
            converted += char(0xC0 | (byte >> 6));
            converted += char(0x80 | (byte & 0x3F));
        }
    }
    return converted;
}

}  // namespace orvane::json
