// The file calls of the platform layer that the ingest and the sidecars make: each behaves
// the same on every system the program is built for (these run under Wine as well).
#include "platform/files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace orvane {
namespace {
namespace fs = std::filesystem;

// Checks renaming, opening, flushing, time setting and status queries against real files in a
// scratch folder. SetUp makes a new folder for each test and TearDown removes it, so the tests
// share nothing on disk. Each test writes its input with write, calls the platform function, then
// reads the result back through text_of, a status query or the returned error number.
class PlatformFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps runs at the same time out of each other's folders.
        folder_ = fs::temp_directory_path() / ("orvane-platform-files-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path write(const std::string& name, const std::string& text) const {
        fs::path path = folder_ / name;
        // The temporary stream closes at the end of this statement, so the whole text is in the
        // file before the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string text_of(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path folder_;
};

TEST_F(PlatformFiles, ARenameWithoutReplacingLeavesAFileThereAsItIs) {
    fs::path moving = write("moving.jpg", "new bytes");
    fs::path there = write("there.jpg", "old bytes");
    // The error number is the return value itself, with 0 for success, so errno is not consulted
    // here.
    EXPECT_EQ(platform::rename_without_replacing(moving, there), EEXIST);
    EXPECT_EQ(text_of(there), "old bytes");
    EXPECT_EQ(text_of(moving), "new bytes");

    fs::path free_name = folder_ / "free.jpg";
    EXPECT_EQ(platform::rename_without_replacing(moving, free_name), 0);
    EXPECT_EQ(text_of(free_name), "new bytes");
    EXPECT_FALSE(fs::exists(moving));
    EXPECT_NE(platform::rename_without_replacing(folder_ / "gone.jpg", folder_ / "other.jpg"), 0);
}

TEST_F(PlatformFiles, AnOpenFileTakesTheTimesItIsGiven) {
    fs::path path = write("copy.jpg", "bytes");
    int descriptor = platform::open_file(path, O_WRONLY);
    ASSERT_GE(descriptor, 0);
    // Nanoseconds since the epoch, here 1600000000.25 s. The fraction would expose a time cut to
    // whole seconds, and two different times would expose swapped arguments.
    const std::int64_t accessed = 1600000000LL * 1000000000 + 250000000;
    const std::int64_t modified = 1500000000LL * 1000000000 + 500000000;
    EXPECT_EQ(platform::set_descriptor_times(descriptor, accessed, modified), 0);
    EXPECT_EQ(platform::sync_file(descriptor), 0);
    ::close(descriptor);
    auto status = platform::file_status(path);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->modified_ns, modified);
    EXPECT_EQ(status->accessed_ns, accessed);
    EXPECT_EQ(status->size, 5);
}

TEST_F(PlatformFiles, StatusTellsFilesFromFoldersAndNamesNothingMissing) {
    fs::path file = write("photo.jpg", "bytes");
    auto of_file = platform::link_status(file);
    ASSERT_TRUE(of_file);
    EXPECT_TRUE(of_file->regular);
    auto of_folder = platform::link_status(folder_);
    ASSERT_TRUE(of_folder);
    EXPECT_TRUE(of_folder->directory);
    EXPECT_FALSE(of_folder->regular);
    // Cleared first, so an ENOENT seen below can only come from this query and not from an earlier
    // call.
    errno = 0;
    EXPECT_FALSE(platform::link_status(folder_ / "missing.jpg"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(platform::file_status(folder_ / "missing.jpg"));
}

TEST_F(PlatformFiles, TheVolumeOfAFolderHasRoomAndAFolderFlushes) {
    auto space = platform::volume_space(folder_);
    ASSERT_TRUE(space);
    EXPECT_GT(space->size, 0u);
    EXPECT_LE(space->free, space->size);
    EXPECT_FALSE(platform::volume_space(folder_ / "missing"));
    EXPECT_EQ(platform::sync_folder(folder_), 0);
    EXPECT_EQ(platform::sync_file_system(folder_), 0);
}

}  // namespace
}  // namespace orvane
