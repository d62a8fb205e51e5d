// Removable volumes from a mount table: those under the mount folders are listed with
// their label (escapes of the table undone), size and whether they hold camera folders.
#include "services/ingest/source_volumes.hpp"
#include "services/ingest/volume_watch.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

namespace orvane {
namespace {
namespace fs = std::filesystem;

TEST(SourceVolumes, ListsTheMountsUnderTheMountFolders) {
    ScratchFolder scratch;
    fs::path media = scratch.path() / "media";
    fs::create_directories(media / "alex" / "EOS CARD" / "DCIM");
    fs::create_directories(media / "alex" / "USB");
    fs::create_directories(scratch.path() / "home");
    fs::path table = scratch.path() / "mounts";
    std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n"
                         << "/dev/sdb1 " << (media / "alex" / "EOS\\040CARD").string() << " exfat rw 0 0\n"
                         << "/dev/sdc1 " << (media / "alex" / "USB").string() << " vfat rw 0 0\n"
                         << "/dev/sdd1 " << (media / "alex" / "gone").string() << " vfat rw 0 0\n"
                         << "/dev/sde1 " << (scratch.path() / "home").string() << " ext4 rw 0 0\n"
                         << "/dev/sdf1 " << media.string() << " ext4 rw 0 0\n";

    std::vector<SourceVolume> volumes = removable_volumes(table, {media});
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].label, "EOS CARD");
    EXPECT_EQ(volumes[0].device, "/dev/sdb1");
    EXPECT_EQ(volumes[0].path, (media / "alex" / "EOS CARD").generic_string());
    EXPECT_TRUE(volumes[0].camera_folders);
    EXPECT_GT(volumes[0].size, 0u);
    EXPECT_LE(volumes[0].free, volumes[0].size);
    EXPECT_EQ(volumes[1].label, "USB");
    EXPECT_FALSE(volumes[1].camera_folders);
}

// A card mounted while the program runs is noticed without asking again and again: a
// mount folder made under a user's folder (also one made after the watch started), and
// the mount table taking the new line, each move the watch on, and the listing then
// holds the card.
TEST(SourceVolumes, AVolumeMountedLaterIsNoticed) {
    ScratchFolder scratch;
    fs::path media = scratch.path() / "media";
    fs::create_directories(media / "alex");
    fs::path table = scratch.path() / "mounts";
    std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n";
    VolumeWatch watch(table, {media});
    constexpr std::chrono::seconds NEVER(20);  // a bound for a change that never comes, not a timing

    auto noticed = [&](const std::function<void()>& step, const char* what) {
        std::uint64_t seen = watch.changes();
        step();
        EXPECT_GT(watch.wait_past(seen, NEVER), seen) << what << " went unnoticed";
    };
    noticed([&] { fs::create_directories(media / "alex" / "EOS CARD" / "DCIM"); }, "a mount folder made");
    noticed([&] { fs::create_directory(media / "bea"); }, "a user's folder made");
    noticed([&] { fs::create_directory(media / "bea" / "USB"); }, "a mount folder in a new user's folder");
    EXPECT_TRUE(removable_volumes(table, {media}).empty());
    noticed(
        [&] {
            std::ofstream(table, std::ios::app) << "/dev/sdb1 " << (media / "alex" / "EOS\\040CARD").string()
                                                << " exfat rw 0 0\n";
        },
        "the mount table's new line");
    std::vector<SourceVolume> volumes = removable_volumes(table, {media});
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].label, "EOS CARD");
    EXPECT_TRUE(volumes[0].camera_folders);
}

}  // namespace
}  // namespace orvane
