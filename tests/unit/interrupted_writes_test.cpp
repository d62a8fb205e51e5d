// Start-up removes what writes cut short left behind, and nothing else.
#include "services/interrupted_writes.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace fs = std::filesystem;

// Builds one folder from a table of files, runs the clean-up once over all of it, then checks the
// returned count and what is left on disk, so a wrong match shows up in both.
TEST(InterruptedWrites, OnlyOldTemporariesOfOurOwnNamingAreRemoved) {
    fs::path folder = testing::make_folder("leftovers");
    const std::string HEX32 = "0123456789abcdef0123456789abcdef";
    struct Case {
        fs::path file;
        bool old;
        bool removed;
    };
    // The rows that stay each miss one condition: a suffix after .tmp, a fresh timestamp, no hex
    // part, or 4 hex digits where the removed .part file has 16.
    const std::vector<Case> cases = {
        {"settings.json." + HEX32 + ".tmp", true, true},
        {"projects/project_a.json." + HEX32 + ".tmp", true, true},
        {"cache/ab/photo.jpg.0123456789abcdef.part", true, true},
        {"models/face_landmarker.task.part-Ab12Xy", true, true},
        {"settings.json." + HEX32 + ".tmp.bak", true, false},
        {"projects/project_b.json." + HEX32 + ".tmp", false, false},  // a write still running
        {"notes.tmp", true, false},
        {"photo.jpg.0123.part", true, false},
        {"settings.json", true, false},
        {"projects/project_a.json", true, false},
    };
    for (const Case& c : cases) {
        testing::write_text(folder / c.file, "x");
        // Back-dating has to follow the write, which sets the time to now.
        if (c.old) fs::last_write_time(folder / c.file, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    }
    // A directory with a matching name, aged well past the files, so its age cannot be what spares
    // it.
    fs::create_directories(folder / ("folder." + HEX32 + ".tmp"));
    fs::last_write_time(folder / ("folder." + HEX32 + ".tmp"), fs::file_time_type::clock::now() - std::chrono::hours(1));

    // Equals the number of rows with removed set; a new row of that kind must raise it.
    EXPECT_EQ(remove_interrupted_writes(folder), 4u);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(folder / c.file), !c.removed) << c.file;
    EXPECT_TRUE(fs::is_directory(folder / ("folder." + HEX32 + ".tmp")));
    // A folder that does not exist counts as nothing removed.
    EXPECT_EQ(remove_interrupted_writes(folder / "missing"), 0u);
}

}  // namespace
}  // namespace orvane
