// Atomic replacement of JSON files: folders, the temporary file, failures that leave
// the target as it was, and the wait for a target that is held.
#include "file_replacement.hpp"
#include "json/safe_write.hpp"

#include "support/scratch_folder.hpp"
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

namespace orvane::json {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The immutable attribute makes renaming over a file fail with EPERM even for root,
// which is how a target held open by another program behaves on Windows.
bool set_immutable(const fs::path& path, bool immutable) {
    int descriptor = ::open(path.c_str(), O_RDONLY);
    if (descriptor < 0) return false;
    int flags = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(descriptor);
    return done;
}

class SafeWriteTest : public ::testing::Test {
protected:
    ScratchFolder scratch_;
    void SetUp() override { folder_ = scratch_.path(); }
    // The scratch folder can only be removed once its file may be changed again.
    void TearDown() override {
        if (fs::exists(target())) set_immutable(target(), false);
    }
    fs::path target() const { return folder_ / "settings.json"; }
    void write_old_target() const { std::ofstream(target(), std::ios::binary) << "old"; }

    fs::path folder_;
    std::mutex lock_;
    const Value document_ = Object{{"name", "é"}, {"values", Array{1, 2.5}}};
};

TEST_F(SafeWriteTest, CreatesFoldersAndTarget) {
    fs::path nested = folder_ / "a" / "b" / "project.json";
    safe_write_json(nested, document_, lock_);
    EXPECT_EQ(read_text(nested), to_file_text(document_));
    EXPECT_EQ(names_in(nested.parent_path()), std::vector<std::string>{"project.json"});
    // UTF-8 without a byte-order mark: the file starts with the value itself.
    EXPECT_EQ(read_text(nested).substr(0, 1), "{");
}

TEST_F(SafeWriteTest, ReplacesTargetAndLeavesOldLeftoversAlone) {
    write_old_target();
    // What a write cut short by the end of the process leaves behind.
    const std::string leftover = "settings.json.0123456789abcdef0123456789abcdef.tmp";
    std::ofstream(folder_ / leftover) << "partial";
    std::recursive_mutex recursive;
    std::lock_guard held(recursive);  // a caller that already holds its recursive lock
    safe_write_json(target(), document_, recursive);
    EXPECT_EQ(read_text(target()), to_file_text(document_));
    EXPECT_EQ(names_in(folder_), (std::vector<std::string>{"settings.json", leftover}));
    EXPECT_EQ(read_text(folder_ / leftover), "partial");
}

TEST_F(SafeWriteTest, TemporaryNameBesideTarget) {
    fs::path first = temporary_beside(target());
    fs::path second = temporary_beside(target());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), folder_);
    std::smatch match;
    std::string name = first.filename().string();
    ASSERT_TRUE(std::regex_match(name, match, std::regex(R"(settings\.json\.([0-9a-f]{32})\.tmp)"))) << name;
    // A version 4 UUID: version nibble 4, variant bits 10.
    EXPECT_EQ(match[1].str()[12], '4');
    EXPECT_NE(std::string("89ab").find(match[1].str()[16]), std::string::npos);
    EXPECT_FALSE(fs::exists(first));
}

TEST_F(SafeWriteTest, FolderThatCannotBeCreatedFailsFirst) {
    std::ofstream(folder_ / "file") << "x";
    EXPECT_THROW(safe_write_json(folder_ / "file" / "sub" / "settings.json", document_, lock_), IoError);
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"file"});
}

TEST_F(SafeWriteTest, TextThatIsNotUtf8LeavesNoTrace) {
    write_old_target();
    Value bad = Object{{"good", "é"}, {"bad", "\xff"}};
    EXPECT_THROW(safe_write_json(target(), bad, lock_), InvalidValueError);
    EXPECT_EQ(read_text(target()), "old");
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"settings.json"});
}

TEST_F(SafeWriteTest, OtherRenameFailureIsNoPermissionFailure) {
    fs::create_directories(target() / "inside");
    try {
        safe_write_json(target(), document_, lock_);
        FAIL() << "the rename over a folder succeeded";
    } catch (const PermissionFailure&) {
        FAIL() << "taken for a permission failure";
    } catch (const IoError& failure) {
        EXPECT_NE(std::string(failure.what()).find(target().string()), std::string::npos) << failure.what();
    }
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"settings.json"});
    EXPECT_TRUE(fs::is_directory(target() / "inside"));
}

TEST_F(SafeWriteTest, TargetThatStaysHeld) {
    write_old_target();
    if (!set_immutable(target(), true)) GTEST_SKIP() << "the file system cannot hold a file";
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(safe_write_json(target(), document_, lock_), PermissionFailure);
    // Five attempts with four pauses of 0.05 s between them.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(195));
    set_immutable(target(), false);
    EXPECT_EQ(read_text(target()), "old");
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"settings.json"});
}

TEST_F(SafeWriteTest, TargetReleasedWhileWaiting) {
    write_old_target();
    if (!set_immutable(target(), true)) GTEST_SKIP() << "the file system cannot hold a file";
    std::thread releaser([this] {
        // Soon after the first refusal, well within the four pauses.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        set_immutable(target(), false);
    });
    safe_write_json(target(), document_, lock_);
    releaser.join();
    EXPECT_EQ(read_text(target()), to_file_text(document_));
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"settings.json"});
}

// Writers under one lock or under different locks on the same file: the file always
// holds one whole text.
TEST_F(SafeWriteTest, ConcurrentWritersNeverMix) {
    std::mutex other_lock;
    std::vector<std::string> texts;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 8; ++writer) {
        Value value = Object{{"writer", writer}, {"padding", std::string(100000, 'a' + writer)}};
        texts.push_back(to_file_text(value));
        writers.emplace_back([this, value, writer, &other_lock] {
            for (int round = 0; round < 20; ++round) {
                if (writer % 2)
                    safe_write_json(target(), value, lock_);
                else
                    safe_write_json(target(), value, other_lock);
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_NE(std::find(texts.begin(), texts.end(), read_text(target())), texts.end());
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"settings.json"});
}

}  // namespace
}  // namespace orvane::json
