// The sidecar ledger kept beside a project file: what is recorded is read back by the next
// run, from the saved file and from the journal, and follows the project file when it moves.
#include "services/sidecars/sidecar_ledger.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::write_text;

SidecarSeen seen_of(const fs::path& sidecar, int stars, std::vector<std::string> albums) {
    SidecarSeen seen;
    seen.files[sidecar.filename().string()] = json::identity_of(sidecar).value();
    seen.properties = SidecarProperties{stars, 0, stars, std::move(albums)};
    return seen;
}

void expect_same(SidecarLedger& ledger, const std::string& photo, const SidecarSeen& expected) {
    const SidecarSeen* found = ledger.find(photo);
    ASSERT_TRUE(found) << photo;
    EXPECT_EQ(found->files, expected.files) << photo;
    EXPECT_EQ(found->properties, expected.properties) << photo;
}

TEST(SidecarLedger, WhatIsRecordedIsReadBackAndFollowsAMove) {
    fs::path folder = testing::make_folder("ledger");
    fs::path project = folder / "projects" / "trip.json";
    fs::create_directories(project.parent_path());
    write_text(folder / "a.xmp", "a");
    write_text(folder / "b.xmp", "bb");
    // A key with characters the file must escape.
    const std::string odd = "day \"1\"/é\\b.JPG";
    SidecarSeen a = seen_of(folder / "a.xmp", 4, {"Beach", "Family \"2024\""});
    SidecarSeen b = seen_of(folder / "b.xmp", 1, {});
    {
        SidecarLedger ledger(project);
        ledger.record("a.JPG", a);
        ledger.record(odd, a);
        ledger.save();
        ledger.record("b.JPG", b);  // in the journal only
    }
    SidecarLedger reread(project);
    expect_same(reread, "a.JPG", a);
    expect_same(reread, odd, a);
    expect_same(reread, "b.JPG", b);
    EXPECT_EQ(reread.find("a.JPG")->files.at("a.xmp"), json::identity_of(folder / "a.xmp"))
        << "an unchanged sidecar has the identity the ledger keeps";
    EXPECT_EQ(reread.unsaved(), 1u);

    fs::path moved = folder / "projects" / "trip-moved.json";
    reread.move_to(moved);
    reread.record("c.JPG", b);
    reread.save();
    EXPECT_TRUE(SidecarLedger(project).entries().empty()) << "nothing left at the old place";
    SidecarLedger after(moved);
    EXPECT_EQ(after.entries().size(), 4u);
    expect_same(after, odd, a);
    expect_same(after, "c.JPG", b);
}

}  // namespace
}  // namespace orvane
