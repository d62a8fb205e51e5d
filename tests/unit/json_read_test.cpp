// Reading JSON: both parsing paths, the two failure kinds and their messages, and
// values that survive a write and a read unchanged.
#include "json/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace orvane::json {
namespace {

// Feeds JSON texts to the parser and checks the values, the failure type and the exact message. A
// plain document takes the first parsing path, while a bare NaN in the text sends it to the
// second, so many cases exist once with a NaN and once without. The helper here turns a failure
// into its message, or into a fixed text when parsing succeeds, so a missing failure shows up as a
// readable mismatch. Later tests feed the writer's output back to the parser, and the last ones
// cover reading files and trimming.
std::string failure_text(std::string_view text) {
    try {
        parse(text);
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "no failure";
}

TEST(JsonParse, NonFiniteNumbers) {
    // The quoted "NaN" in the same document must stay a text; only the bare words are numbers.
    Value value = parse(R"({"a": NaN, "b": [Infinity, -Infinity], "c": 1.5, "d": "NaN"})");
    const Object& object = value.as_object();
    // NaN is unequal to itself, so this needs isnan where the infinities can be compared directly.
    EXPECT_TRUE(std::isnan(object.at("a").as_double()));
    EXPECT_EQ(object.at("b").as_array().at(0).as_double(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(object.at("b").as_array().at(1).as_double(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(object.at("c").as_double(), 1.5);
    EXPECT_EQ(object.at("d").as_string(), "NaN");
    EXPECT_TRUE(std::isnan(parse("NaN").as_double()));
    EXPECT_EQ(parse("-Infinity").as_double(), -std::numeric_limits<double>::infinity());
}

// A document read through the second path gives the same values as through the first.
TEST(JsonParse, BothPathsGiveTheSameValues) {
    // The members come without braces so that the same text can be wrapped twice, once as it is
    // and once with a NaN added to force the second path.
    const std::string members =
        R"("small": 7, "negative": -9223372036854775808, "large": 18446744073709551615,)"
        R"( "beyond": 18446744073709551616, "minus_zero": -0, "float": 123.45, "exponent": 2.5e-07,)"
        R"( "text": "tab\t \u00e9 \ud83d\ude00 é", "nested": {"x": [true, false, null, {}]},)"
        R"( "twice": 1, "twice": 2)";
    Value common = parse("{" + members + "}");
    Value second = parse("{" + members + R"(, "nan": NaN})");
    // The NaN has to go before the comparison: it is the one member the first document lacks, and
    // it would never compare equal.
    second.as_object().erase("nan");
    EXPECT_EQ(common, second);

    const Object& object = common.as_object();
    // Integers take the narrowest fit: the smallest int64 stays signed, 18446744073709551615 needs
    // uint64, and one more than that no longer fits and becomes a double. "-0" has no fraction or
    // exponent, so it is an integer and loses its sign.
    EXPECT_TRUE(object.at("small").is_int64());
    EXPECT_TRUE(object.at("negative").is_int64());
    EXPECT_TRUE(object.at("large").is_uint64());
    EXPECT_EQ(object.at("beyond").as_double(), 18446744073709551616.0);
    EXPECT_TRUE(object.at("minus_zero").is_int64());
    EXPECT_EQ(object.at("text").as_string(), "tab\t é 😀 é");
    // The last of repeated keys wins.
    EXPECT_EQ(object.at("twice").as_int64(), 2);
    // Eleven members are written, but "twice" counts once.
    EXPECT_EQ(object.size(), 10u);
}

// Long texts with escapes reach the value builder in several parts.
TEST(JsonParse, LongTextsWithEscapes) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "line \"" + std::to_string(i) + "\"\n\té";
    // The text serves as key and as value, since both can arrive in parts.
    Object object{{text, text}};
    EXPECT_EQ(parse(to_file_text(object)), Value(object));
    Array with_nan{text, std::nan("")};
    EXPECT_EQ(parse(to_compact_text(with_nan)).as_array().at(0).as_string(), text);
}

// Doubles end near 1.8e308 and 5e-324. Beyond them a number becomes an infinity or zero and is not
// a failure.
TEST(JsonParse, NumbersOutsideTheRangeOfDoubles) {
    EXPECT_EQ(parse("1e400").as_double(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(parse("-1e400").as_double(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(parse("1e-400").as_double(), 0.0);
}

TEST(JsonParse, TextThatIsNotUtf8) {
    // Positions are byte offsets from 0, with the opening quote counted: in "ab\xff" the quote is
    // 0, a and b are 1 and 2, the bad byte 3. A sequence that starts well but is cut short is
    // reported as a range. Overlong forms, encoded surrogates and values above U+10FFFF count as
    // invalid too.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"ab\xff\"", "'utf-8' codec can't decode byte 0xff in position 3: invalid start byte"},
        {"\"\xc0\x80\"", "'utf-8' codec can't decode byte 0xc0 in position 1: invalid start byte"},
        {"\"\xed\xa0\x80\"", "'utf-8' codec can't decode byte 0xed in position 1: invalid continuation byte"},
        {"\"\xf4\x90\x80\x80\"", "'utf-8' codec can't decode byte 0xf4 in position 1: invalid continuation byte"},
        {"\"\xf0\x9f\x98\"", "'utf-8' codec can't decode bytes in position 1-3: invalid continuation byte"},
        {"\"abc\xe2\x82", "'utf-8' codec can't decode bytes in position 4-5: unexpected end of data"},
        {"\"\xf0\x80\x80\x80\"", "'utf-8' codec can't decode byte 0xf0 in position 1: invalid continuation byte"},
        {"{\"k\xe0\x80\x80\": 1}", "'utf-8' codec can't decode byte 0xe0 in position 3: invalid continuation byte"},
        {"\x80[]", "'utf-8' codec can't decode byte 0x80 in position 0: invalid start byte"},
        {"[NaN, \"\xff\"]", "'utf-8' codec can't decode byte 0xff in position 7: invalid start byte"},
        // The text's first fault is reported, even when a syntax error comes before it.
        {"{x \"" + std::string(40, 'a') + "\x80\"}",
         "'utf-8' codec can't decode byte 0x80 in position 44: invalid start byte"},
    };
    for (const auto& [text, message] : cases) {
        // Each text is parsed twice, once for the type of the failure and once for its message.
        EXPECT_THROW(parse(text), Utf8Error);
        EXPECT_EQ(failure_text(text), message);
    }
    // Valid characters of two, three and four bytes pass the same check.
    EXPECT_EQ(parse("\"é € 😀\"").as_string(), "é € 😀");
}

TEST(JsonParse, SyntaxErrors) {
    // Columns count from 1 and "char" from 0, both in characters, not bytes: in ["é", x] the x is
    // char 6 although it is byte 7. A newline restarts the column, so the x of the third line is
    // column 2 but char 9. The two paths word the same fault differently.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Expecting value: line 1 column 1 (char 0)"},
        {"  \n ", "Expecting value: line 2 column 2 (char 4)"},
        {R"({"a": 1}x)", "Extra data: line 1 column 9 (char 8)"},
        {"[1,\n 2,\n x]", "Unexpected character 'x': line 3 column 2 (char 9)"},
        {R"(["é", x])", "Unexpected character 'x': line 1 column 7 (char 6)"},
        {"[1, 2", "Unexpected end of text: line 1 column 6 (char 5)"},
        {"\"a\x01\"", "Unexpected control character U+0001: line 1 column 3 (char 2)"},
        {"[1, é]", "Unexpected character 'é': line 1 column 5 (char 4)"},
        {"[nan]", "Unexpected character 'n': line 1 column 2 (char 1)"},
        // Found by the second path, after a NaN.
        {"[NaN, x]", "Invalid value: line 1 column 7 (char 6)"},
        {"[NaN, 1", "Missing a comma or ']' after an array element: line 1 column 8 (char 7)"},
        {std::string("[NaN]\0x", 7), "Extra data: line 1 column 6 (char 5)"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_THROW(parse(text), SyntaxError) << text;
        EXPECT_EQ(failure_text(text), message);
    }
}

// Hostile nesting fails cleanly on both paths instead of exhausting the stack.
TEST(JsonParse, DeepNesting) {
    std::string deep(100000, '[');
    EXPECT_THROW(parse(deep), SyntaxError);
    EXPECT_THROW(parse("[NaN, " + deep), SyntaxError);
    // Unclosed brackets are a syntax error at any depth, so only the message shows that the depth
    // limit stopped the parse.
    EXPECT_NE(failure_text("[NaN, " + deep).find("Nesting too deep"), std::string::npos);

    // Ordinary deep nesting must still pass: 1000 closed levels lie within the limit.
    std::string fine = std::string(1000, '[') + std::string(1000, ']');
    EXPECT_TRUE(parse(fine).is_array());
}

TEST(JsonParse, AnyLineEndings) {
    Value expected = parse(R"({"a": [1, 2]})");
    // Carriage returns count as white space between tokens, with or without a newline after them.
    EXPECT_EQ(parse("{\r\n    \"a\": [\r\n        1,\r\n        2\r\n    ]\r\n}"), expected);
    EXPECT_EQ(parse("{\r    \"a\": [1,\r2]\r}"), expected);
}

// Every finite double reads back bit for bit after writing, through both paths.
TEST(JsonRoundTrip, RandomDoubles) {
    // A fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    Array numbers;
    while (numbers.size() < 50000) {
        // Random bits reach the whole range of doubles, including the very small and very large;
        // patterns that mean NaN or infinity are dropped below.
        std::uint64_t bits = random();
        double number;
        std::memcpy(&number, &bits, sizeof number);
        if (std::isfinite(number)) numbers.push_back(number);
        // Two-decimal values below a million. About one in a hundred is whole, such as 1500 / 100
        // = 15.0, and must come back as a double, not an integer.
        numbers.push_back(static_cast<double>(random() % 100000000) / 100.0);
    }
    Value common = parse(to_file_text(numbers));
    Array with_nan = numbers;
    with_nan.push_back(std::nan(""));
    Value second = parse(to_compact_text(with_nan));
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        double expected = numbers[i].as_double();
        // Comparing bytes tells -0.0 from 0.0, which == does not. ASSERT stops at the first
        // difference rather than printing thousands.
        ASSERT_EQ(std::memcmp(&expected, &common.as_array()[i].as_double(), sizeof expected), 0)
            << to_compact_text(numbers[i]);
        ASSERT_EQ(std::memcmp(&expected, &second.as_array()[i].as_double(), sizeof expected), 0)
            << to_compact_text(numbers[i]);
    }
}

TEST(JsonRoundTrip, FileTextReadsBackToTheSameText) {
    // Already in the writer's own form: four spaces a level, keys in an order that is not
    // alphabetical, 1e-05 with two exponent digits. Any change to order, number form or the sign
    // of -0.0 breaks the equality.
    const std::string text = R"({
    "project_name": "Wedding \"A\" é",
    "settings": {},
    "photos": {
        "day001/IMG_0001.JPG": {
            "status": "pending",
            "albums": [],
            "metrics": {
                "blur_score": 123.45,
                "smile_score": 1e-05,
                "eyes_open": true
            }
        }
    },
    "score": NaN,
    "limits": [
        -Infinity,
        Infinity,
        -0.0
    ]
})";
    EXPECT_EQ(to_file_text(parse(text)), text);
}

TEST(JsonReadFile, BytesAndFailures) {
    auto folder = std::filesystem::temp_directory_path() / "json_read_file";
    std::filesystem::create_directories(folder);
    auto file = folder / "data.json";
    // The length is passed because the text holds a zero byte, which would otherwise end it.
    // Reading must neither convert the line ending nor check for UTF-8.
    const std::string bytes("{\r\n\"a\": \"\0\xff\"}", 14);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // they are read.
    std::ofstream(file, std::ios::binary) << bytes;
    EXPECT_EQ(read_file(file), bytes);

    std::ofstream(folder / "empty.json", std::ios::binary).close();
    // An empty file is no failure here; parse is what rejects the empty text.
    EXPECT_EQ(read_file(folder / "empty.json"), "");

    auto missing = folder / "missing.json";
    EXPECT_THROW(read_file(missing), NotFoundError);
    try {
        read_file(missing);
    } catch (const NotFoundError& failure) {
        EXPECT_EQ(std::string(failure.what()), "[Errno 2] No such file or directory: '" + missing.string() + "'");
    }
    try {
        // A folder exists but cannot be read as a file, so it must give the general failure with
        // error 21.
        read_file(folder);
        FAIL();
    } catch (const IoError& failure) {
        EXPECT_NE(std::string(failure.what()).find("[Errno 21]"), std::string::npos) << failure.what();
    }
}

TEST(JsonTrim, WhiteSpaceAtBothEnds) {
    // Form feed and vertical tab are trimmed too, though JSON itself does not count them as white
    // space.
    EXPECT_EQ(trim(" \t\r\n\f\v{} \n"), "{}");
    EXPECT_EQ(trim("a b"), "a b");
    EXPECT_EQ(trim(" \n\t "), "");
    EXPECT_EQ(trim(""), "");
    // Unicode's white space too; a zero-width space is not white space.
    EXPECT_EQ(trim("\u00a0\u3000{\"a\": 1}\u2029\u0085"), "{\"a\": 1}");
    EXPECT_EQ(trim("\u2000\u200a\u202f\u205f\u1680\x1c\x1f"), "");
    EXPECT_EQ(trim("a\u00a0b"), "a\u00a0b");
    // U+200B and U+2026 share their first two UTF-8 bytes with U+2000, which is trimmed, so
    // trimming has to judge whole characters, not bytes.
    EXPECT_EQ(trim("\u200bx\u2026"), "\u200bx\u2026");
}

}  // namespace
}  // namespace orvane::json
