// Files of JSON read back with a default: what gives a value, what gives none, and which of
// those say why.
#include "json/stored_json.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orvane::json {
namespace {
namespace fs = std::filesystem;

// The folder's name carries the process id, so test processes running at the same time do not
// clear each other's files; the tests of one process use the path in turn.
class StoredJsonRead : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("stored-json-" + std::to_string(::getpid()));
        // Files left by a process that had the same id and died before TearDown.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path written(const std::string& bytes) {
        fs::path file = folder_ / "stored.json";
        // The stream is a temporary, closed when this statement ends, so the bytes are in the file
        // before its path goes back; each call replaces the last contents.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    fs::path folder_;
};

TEST_F(StoredJsonRead, GivesTheValueOrSaysWhyThereIsNone) {
    using Fault = StoredJson::Fault;
    struct Case {
        std::string bytes;
        std::optional<std::string> value;  // its compact text
        Fault fault;
    };
    // An empty file, or one with only a byte order mark and blanks, counts as nothing stored and
    // is no fault; text that breaks off or is not JSON is Damaged.
    for (const Case& one : {
             Case{R"({"a": [1, 2]})", R"({"a":[1,2]})", Fault::None},
             Case{"\xEF\xBB\xBF  [true]\n", "[true]", Fault::None},
             Case{"", std::nullopt, Fault::None},
             Case{"\xEF\xBB\xBF \t\n", std::nullopt, Fault::None},
             Case{R"({"a": )", std::nullopt, Fault::Damaged},
             Case{"not json", std::nullopt, Fault::Damaged},
         }) {
        SCOPED_TRACE(one.bytes);
        StoredJson stored = read_stored(written(one.bytes));
        EXPECT_EQ(stored.fault, one.fault);
        EXPECT_EQ(stored.failure.empty(), one.fault == Fault::None);
        // Asserted, since the next line dereferences both optionals.
        ASSERT_EQ(stored.value.has_value(), one.value.has_value());
        if (one.value) EXPECT_EQ(to_compact_text(*stored.value), *one.value);
    }
}

TEST_F(StoredJsonRead, AMissingFileHasNoValueAndAFolderIsUnreadable) {
    StoredJson missing = read_stored(folder_ / "missing.json");
    EXPECT_FALSE(missing.value);
    EXPECT_EQ(missing.fault, StoredJson::Fault::None);

    StoredJson folder = read_stored(folder_);
    EXPECT_FALSE(folder.value);
    EXPECT_EQ(folder.fault, StoredJson::Fault::Unreadable);
    EXPECT_FALSE(folder.failure.empty());
}

// 0xFF occurs in no UTF-8 text and the JSON around it is well formed, so only the encoding can
// raise this.
TEST_F(StoredJsonRead, BytesThatAreNotUtf8AreRaised) {
    EXPECT_THROW(read_stored(written("{\"a\": \"\xFF\"}")), Utf8Error);
}

}  // namespace
}  // namespace orvane::json
