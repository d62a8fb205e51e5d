// The file text form and the compact answer form of values.
#include "json/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orvane::json {
namespace {

// Joins lines with the platform's line ending, as files are written.
std::string lines(const std::vector<std::string>& parts) {
#ifdef _WIN32
    const std::string end = "\r\n";
#else
    const std::string end = "\n";
#endif
    std::string text;
    // The ending goes before every part but the first, so the result has none after its last line,
    // just as the file text has none.
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? end : "") + parts[i];
    return text;
}

// Holds only the file text; the loop that uses it derives the compact text.
struct TextCase {
    Value value;
    std::string file_text;
};

TEST(JsonFileText, ScalarsAndFloats) {
    const double INF = std::numeric_limits<double>::infinity();
    // Doubles are written with the fewest digits that read back to the same value, and whole ones
    // keep ".0" so that they stay doubles. The form changes at two edges, tested from both sides:
    // 0.0001 is plain but 0.00001 is 1e-05, and 9999999999999998.0 is plain but 1e16 is 1e+16.
    // Exponents have a sign and at least two digits.
    const std::vector<TextCase> cases = {
        {nullptr, "null"},
        {true, "true"},
        {false, "false"},
        {0, "0"},
        {-42, "-42"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {15.0, "15.0"},
        {100.0, "100.0"},
        {0.5, "0.5"},
        {123.45, "123.45"},
        {-1.5, "-1.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1e-05"},
        {2.5e-07, "2.5e-07"},
        {9999999999999998.0, "9999999999999998.0"},
        {12345678000000.0, "12345678000000.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {123456789012345678.0, "1.2345678901234568e+17"},
        {1e100, "1e+100"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {std::nan(""), "NaN"},
        {INF, "Infinity"},
        {-INF, "-Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_file_text(c.value), c.file_text) << c.file_text;
        // Answers are read by browsers, whose JSON has no NaN or Infinity.
        bool finite = !c.value.is_double() || std::isfinite(c.value.get_double());
        // A scalar has no layout, so its two forms differ only when it is NaN or an infinity.
        EXPECT_EQ(to_compact_text(c.value), finite ? c.file_text : "null") << c.file_text;
    }
    // The same replacement by null must reach values nested in objects and arrays.
    Value document = Object{{"metrics", Object{{"blur_score", std::nan("")}, {"n", Array{INF, 1.5}}}}};
    EXPECT_EQ(to_compact_text(document), R"({"metrics":{"blur_score":null,"n":[null,1.5]}})");
    EXPECT_TRUE(holds_non_finite(document));
    // The text "NaN" and null are not numbers, so they do not count as non-finite.
    EXPECT_FALSE(holds_non_finite(Object{{"a", Array{1.5, "NaN", nullptr}}}));
}

TEST(JsonFileText, StringEscapes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"tab\there \"q\" back\\slash é", R"("tab\there \"q\" back\\slash é")"},
        {"\b\f\n\r", R"("\b\f\n\r")"},
        {"\x1b\x01\x1f", R"("\u001b\u0001\u001f")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\x7f / € 😀", "\"\x7f / € 😀\""},
        {"", R"("")"},
    };
    for (const auto& [text, expected] : cases) {
        // Texts are escaped alike in both forms.
        EXPECT_EQ(to_file_text(Value(text)), expected);
        EXPECT_EQ(to_compact_text(Value(text)), expected);
    }
    // é stays one character of two bytes.
    EXPECT_EQ(to_file_text(Value("é")).size(), 4u);
}

TEST(JsonFileText, Containers) {
    // Empty containers stay on one line at any depth, as the nested ones below show.
    EXPECT_EQ(to_file_text(Array{}), "[]");
    EXPECT_EQ(to_file_text(Object{}), "{}");
    EXPECT_EQ(to_file_text(Object{{"a", 1}}), lines({"{", "    \"a\": 1", "}"}));

    // Keys are added in an order that is not alphabetical, with "z" first, because both forms must
    // keep the order of insertion.
    Object document;
    document["z"] = "first";
    document["empty_list"] = Array{};
    document["empty_map"] = Object{};
    document["photos"] = Object{{"day001/IMG_0001.JPG", Object{{"status", "pending"}, {"albums", Array{}}}}};
    document["nested"] = Array{1, Array{}, Array{2.5, nullptr}, Object{{"k", false}}};
    // Each level adds four spaces, and a container inside an array opens on a line of its own,
    // indented like any other element.
    EXPECT_EQ(to_file_text(document), lines({
                                          "{",
                                          "    \"z\": \"first\",",
                                          "    \"empty_list\": [],",
                                          "    \"empty_map\": {},",
                                          "    \"photos\": {",
                                          "        \"day001/IMG_0001.JPG\": {",
                                          "            \"status\": \"pending\",",
                                          "            \"albums\": []",
                                          "        }",
                                          "    },",
                                          "    \"nested\": [",
                                          "        1,",
                                          "        [],",
                                          "        [",
                                          "            2.5,",
                                          "            null",
                                          "        ],",
                                          "        {",
                                          "            \"k\": false",
                                          "        }",
                                          "    ]",
                                          "}",
                                      }));
    // The compact form has no line ending or space between tokens, so it needs no help from
    // lines() and is the same on every platform.
    EXPECT_EQ(to_compact_text(document),
              R"({"z":"first","empty_list":[],"empty_map":{},"photos":{"day001/IMG_0001.JPG":)"
              R"({"status":"pending","albums":[]}},"nested":[1,[],[2.5,null],{"k":false}]})");
}

TEST(JsonFileText, KeysAreEscapedLikeTexts) {
    // A key with a quote, a tab and a control byte covers the three kinds of escape; left raw, the
    // quote would end the key early.
    Object object{{"a\"b\t\x01", 1}};
    EXPECT_EQ(to_compact_text(object), R"({"a\"b\t\u0001":1})");
}

TEST(JsonFileText, TextThatIsNotUtf8IsRefused) {
    // The bad bytes sit in a plain text, in an array element after a good one, and in a key, so
    // the check has to cover each place a text can stand. "\xc3" starts a two-byte character that
    // never ends, and the key is an encoded surrogate.
    const std::vector<Value> values = {
        Value("ab\xff"),
        Array{"ok", "\xc3"},
        Object{{"\xed\xa0\x80", 1}},
    };
    for (const auto& value : values) {
        EXPECT_THROW(to_file_text(value), InvalidValueError);
        EXPECT_THROW(to_compact_text(value), InvalidValueError);
    }
    try {
        to_file_text(Value("ab\xff"));
        // Reached only if nothing was thrown; without it the test would pass silently.
        FAIL();
    } catch (const InvalidValueError& failure) {
        // The position counts within the text itself, without quotes: a and b are 0 and 1, so the
        // bad byte is 2. Only part of the message is compared, which leaves the words around it
        // free.
        EXPECT_NE(std::string(failure.what()).find("byte 0xff in position 2: invalid start byte"),
                  std::string::npos)
            << failure.what();
    }
}

}  // namespace
}  // namespace orvane::json
