// The two text forms of a value: the indented file form and the compact answer form.
// Written by hand because no library writes exactly these forms (shortest floats with
// our own split between positional and exponent notation, NaN and Infinity, native line
// endings); built for speed, since a 100,000-photo project document is some 40 MB of text.
#include "json/float_text.hpp"
#include "json/json.hpp"
#include "json/file_text.hpp"
#include "json/large_buffer.hpp"
#include "json/utf8.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvane::json {

namespace {

#ifdef _WIN32
constexpr std::string_view LINE_END = "\r\n";
#else
constexpr std::string_view LINE_END = "\n";
#endif
constexpr std::size_t INDENT_WIDTH = 4;
constexpr std::size_t LONGEST_NUMBER = 24;  // -2.2250738585072014e-308; integers need at most 20

// The text under construction, written through a raw cursor after `room` has made
// space: std::string's own appends are calls into the shared library, one per token.
// It is written into `storage`, whose size is the room available (never shrunk, so a
// buffer kept between texts is not filled anew); length() tells how much is text.
class Output {
public:
    Output(std::string& storage, std::size_t expected_size) : text_(storage) {
        if (text_.size() < expected_size) text_ = detail::make_large_buffer(expected_size);
        cursor_ = text_.data();
        end_ = text_.data() + text_.size();
    }

    void room(std::size_t size) {
        if (static_cast<std::size_t>(end_ - cursor_) < size) grow(size);
    }
    void put(char c) { *cursor_++ = c; }
    void put(std::string_view text) {
        std::memcpy(cursor_, text.data(), text.size());
        cursor_ += text.size();
    }
    // Indentation is a few levels deep: a fixed-size copy per level beats a call to memset.
    void put_indentation(std::size_t levels) {
        for (std::size_t level = 0; level < levels; ++level) {
            std::memcpy(cursor_, "    ", INDENT_WIDTH);
            cursor_ += INDENT_WIDTH;
        }
    }
    char* cursor() { return cursor_; }
    void advance(std::size_t size) { cursor_ += size; }

    std::size_t length() const { return static_cast<std::size_t>(cursor_ - text_.data()); }

private:
    [[gnu::noinline]] void grow(std::size_t size) {
        std::size_t used = length();
        text_.resize(std::max(text_.size() * 2, used + size));
        cursor_ = text_.data() + used;
        end_ = text_.data() + text_.size();
    }

    std::string& text_;
    char* cursor_;
    char* end_;
};

// For each byte: 0 when it stands as itself, 'v' for the first byte of a multi-byte
// character (checked as UTF-8), otherwise the letter after the backslash ('u' for the
// \u00XX form).
constexpr std::array<char, 256> ESCAPES = [] {
    std::array<char, 256> table{};
    for (int byte = 0; byte < 0x20; ++byte) table[byte] = 'u';
    for (int byte = 0x80; byte < 0x100; ++byte) table[byte] = 'v';
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

// Skips the bytes from `pos` on that stand as themselves, eight at a time: a word
// passes when none of its bytes is a control character, a quote, a backslash or
// non-ASCII. Borrows between bytes can stop a word that would pass, never the reverse.
std::size_t skip_plain_bytes(std::string_view text, std::size_t pos) {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t HIGH_BITS = ONES * 0x80;
    while (pos + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + pos, 8);
        std::uint64_t control = word - ONES * 0x20;
        std::uint64_t quote = (word ^ (ONES * '"')) - ONES;
        std::uint64_t backslash = (word ^ (ONES * '\\')) - ONES;
        if ((control | quote | backslash | word) & HIGH_BITS) break;
        pos += 8;
    }
    return pos;
}

[[noreturn]] void raise_not_utf8(std::string_view text) {
    std::string reason = "A text to write is not valid UTF-8";
    if (auto fault = find_utf8_fault(text)) reason += ": " + describe_utf8_fault(text, *fault);
    throw InvalidValueError(reason);
}

void write_string(Output& out, std::string_view text) {
    constexpr std::string_view HEX = "0123456789abcdef";
    out.room(text.size() + 2);
    out.put('"');
    std::size_t run_start = 0;
    std::size_t i = 0;
    while ((i = skip_plain_bytes(text, i)) < text.size()) {
        char escape = ESCAPES[static_cast<unsigned char>(text[i])];
        if (escape == 0) {
            ++i;
        } else if (escape == 'v') {
            std::size_t length = utf8_sequence_length(text, i);
            if (length == 0) raise_not_utf8(text);
            i += length;
        } else {
            out.put(text.substr(run_start, i - run_start));
            out.room(text.size() - i + 6);  // the escape and what may follow unescaped
            out.put('\\');
            out.put(escape);
            if (escape == 'u') {
                auto byte = static_cast<unsigned char>(text[i]);
                out.put("00");
                out.put(HEX[byte >> 4]);
                out.put(HEX[byte & 0xF]);
            }
            run_start = ++i;
        }
    }
    out.put(text.substr(run_start));
    out.put('"');
}

// The file form keeps NaN and Infinity; the answer form writes them as null, since a
// browser's JSON reader refuses them (and with them the whole answer).
template <bool FILE_FORM>
void write_scalar(Output& out, const Value& value) {
    out.room(FLOAT_TEXT_CAPACITY);
    switch (value.kind()) {
        case boost::json::kind::null: out.put("null"); break;
        case boost::json::kind::bool_: out.put(value.get_bool() ? "true" : "false"); break;
        case boost::json::kind::int64:
            out.advance(std::to_chars(out.cursor(), out.cursor() + LONGEST_NUMBER, value.get_int64()).ptr -
                        out.cursor());
            break;
        case boost::json::kind::uint64:
            out.advance(std::to_chars(out.cursor(), out.cursor() + LONGEST_NUMBER, value.get_uint64()).ptr -
                        out.cursor());
            break;
        case boost::json::kind::double_:
            if (!FILE_FORM && !std::isfinite(value.get_double())) {
                out.put("null");
                break;
            }
            out.advance(format_float(value.get_double(), out.cursor()));
            break;
        case boost::json::kind::string: write_string(out, value.get_string()); break;
        default: break;
    }
}

template <bool INDENTED>
class TextWriter {
public:
    explicit TextWriter(Output& out) : out_(out) {}

    void write(const Value& value, std::size_t depth) {
        if (value.is_object())
            write_object(value.get_object(), depth);
        else if (value.is_array())
            write_array(value.get_array(), depth);
        else
            write_scalar<INDENTED>(out_, value);
    }

    // The length of the text, exact but for escapes and for numbers (counted at their
    // longest). Reserving it up front spares a large document its regrowth, which
    // copies everything so far into memory not yet touched.
    static std::size_t estimated_size(const Value& value, std::size_t depth) {
        const std::size_t line = line_size(depth + 1);
        switch (value.kind()) {
            case boost::json::kind::object: {
                std::size_t size = 2 + line;
                for (const auto& member : value.get_object())
                    size += line + member.key().size() + 5 + estimated_size(member.value(), depth + 1);
                return size;
            }
            case boost::json::kind::array: {
                std::size_t size = 2 + line;
                for (const auto& element : value.get_array())
                    size += line + 1 + estimated_size(element, depth + 1);
                return size;
            }
            case boost::json::kind::string: return value.get_string().size() + 2;
            case boost::json::kind::null: return 4;
            case boost::json::kind::bool_: return value.get_bool() ? 4 : 5;
            default: return LONGEST_NUMBER;
        }
    }

private:
    static constexpr std::string_view KEY_SEPARATOR = INDENTED ? ": " : ":";

    static constexpr std::size_t line_size(std::size_t depth) {
        return INDENTED ? LINE_END.size() + depth * INDENT_WIDTH : 0;
    }

    void write_object(const Object& object, std::size_t depth) {
        open('{');
        bool first = true;
        for (const auto& member : object) {
            separate(first, depth + 1);
            write_string(out_, member.key());
            out_.room(KEY_SEPARATOR.size());
            out_.put(KEY_SEPARATOR);
            write(member.value(), depth + 1);
        }
        close(object.empty(), depth, '}');
    }

    void write_array(const Array& array, std::size_t depth) {
        open('[');
        bool first = true;
        for (const auto& element : array) {
            separate(first, depth + 1);
            write(element, depth + 1);
        }
        close(array.empty(), depth, ']');
    }

    void open(char bracket) {
        out_.room(1);
        out_.put(bracket);
    }

    // Before each member or element: the comma after the previous one, then its line.
    void separate(bool& first, std::size_t depth) {
        out_.room(1 + line_size(depth));
        if (!first) out_.put(',');
        first = false;
        new_line(depth);
    }

    void close(bool empty, std::size_t depth, char bracket) {
        out_.room(1 + line_size(depth));
        if (!empty) new_line(depth);
        out_.put(bracket);
    }

    void new_line(std::size_t depth) {
        if constexpr (INDENTED) {
            out_.put(LINE_END);
            out_.put_indentation(depth);
        }
    }

    Output& out_;
};

template <bool INDENTED>
std::size_t write_text(const Value& value, std::string& storage) {
    Output out(storage, TextWriter<INDENTED>::estimated_size(value, 0));
    TextWriter<INDENTED>(out).write(value, 0);
    return out.length();
}

template <bool INDENTED>
std::string text_of(const Value& value) {
    std::string text;
    text.resize(write_text<INDENTED>(value, text));
    return text;
}

}  // namespace

std::string to_file_text(const Value& value) { return text_of<true>(value); }

std::string to_compact_text(const Value& value) { return text_of<false>(value); }

std::string_view detail::write_file_text(const Value& value, std::string& buffer) {
    return std::string_view(buffer.data(), write_text<true>(value, buffer));
}

}  // namespace orvane::json
