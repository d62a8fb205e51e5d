// The folder browser's listing, overview, parent rule and folder creation, on real folders.
#include "services/folders/folder_navigator_service.hpp"

#include "support/scratch_folder.hpp"
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace orvane {
namespace {
namespace fs = std::filesystem;

// Compares the folder browser's JSON answers and exact refusal messages with what real folders on
// disk should give. The fixture supplies a scratch root in canonical form, and the tests build
// folders, files and symlinks below it before calling the service's static functions. Two tests
// change state of the whole process, the working folder in one and HOME in the other, and put it
// back at their end. The drive test touches no disk: it passes in the drive mask and the type
// lookup.
class FolderNavigator : public ::testing::Test {
protected:
    ScratchFolder scratch_;
    void SetUp() override { root = fs::canonical(scratch_.path()); }

    // Keeps the listing's own order, so a comparison with a vector checks the sorting as well as
    // the content.
    static std::vector<std::string> names(const json::Object& listing) {
        std::vector<std::string> result;
        for (const auto& folder : listing.at("folders").as_array())
            result.emplace_back(folder.at("name").as_string());
        return result;
    }

    fs::path root;
};

std::string text(const json::Value& value) { return std::string(value.as_string()); }

TEST_F(FolderNavigator, ListsVisibleSubFoldersOnlySortedByLowerCasedName) {
    // Plain byte order would put "Photos" before "apple", since 'P' is 0x50 and 'a' is 0x61; the
    // expected order needs the lower-cased names.
    for (const char* name :
         {"Photos", "apple", ".cache", "$RECYCLE.BIN", "System Volume Information", "MSOCache"})
        fs::create_directory(root / name);
    std::ofstream(root / "notes.txt") << "x";
    // A link to a folder passes an is_directory check, which follows links, yet the expected
    // listing leaves "linked" out.
    fs::create_directory_symlink(root / "apple", root / "linked");

    auto listing = FolderNavigatorService::list_folders(root.string());
    EXPECT_EQ(names(listing), (std::vector<std::string>{"apple", "Photos"}));
    EXPECT_EQ(text(listing.at("current_path")), root.string());
    EXPECT_EQ(text(listing.at("parent_path")), root.parent_path().string());
    EXPECT_EQ(listing.at("folders").at(1),
              json::Value(json::Object{{"name", "Photos"}, {"path", (root / "Photos").string()}}));
    // Gathers the keys as the object holds them, which pins the order of the members and not just
    // their presence.
    std::vector<std::string> keys;
    for (const auto& member : listing) keys.emplace_back(member.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"current_path", "parent_path", "folders"}));
}

TEST_F(FolderNavigator, ANameThatIsNotUtf8IsPassedOver) {
    // 0xff can never occur in UTF-8, and "caf\xc3" ends in a lead byte without its continuation.
    // Both folders exist on disk; the listing must go on without them rather than fail.
    for (const char* name : {"b", "\xff\xfe", "a", "caf\xc3"}) fs::create_directory(root / name);
    EXPECT_EQ(names(FolderNavigatorService::list_folders(root.string())), (std::vector<std::string>{"a", "b"}));
}

TEST_F(FolderNavigator, SortsByCodePointOfTheLowerCasedName) {
    // Lower-cased, both accented names begin with U+00E9, which is above 'z' (U+007A), so they
    // follow "Zeta"; then 'c' before 'm' puts éclair ahead of Émile. A language-aware sort would
    // place them before "Zeta".
    for (const char* name : {"Zeta", "\u00c9mile", "alpha", "\u00e9clair", "Beta"})
        fs::create_directory(root / name);
    EXPECT_EQ(names(FolderNavigatorService::list_folders(root.string())),
              (std::vector<std::string>{"alpha", "Beta", "Zeta", "\u00e9clair", "\u00c9mile"}));
}

TEST_F(FolderNavigator, EntryPathsKeepTheReceivedFormNormalisedButUnresolved) {
    fs::create_directories(root / "real" / "inner");
    fs::create_directory_symlink(root / "real", root / "link");
    // The extra "//./" must vanish from the entry paths while "link" stays in them. The current
    // and parent paths are resolved instead, so they speak of "real" and the folder above it.
    std::string written = (root / "link").string() + "//./";

    auto listing = FolderNavigatorService::list_folders(written);
    EXPECT_EQ(text(listing.at("folders").at(0).at("path")), (root / "link" / "inner").string());
    EXPECT_EQ(text(listing.at("current_path")), (root / "real").string());
    EXPECT_EQ(text(listing.at("parent_path")), root.string());
}

TEST_F(FolderNavigator, ParentOfARootIsTheOverviewAndOfARelativePathTheWorkingFolder) {
    fs::create_directory(root / "child");
    // Relative paths depend on the working folder of the whole process. The checks below are
    // EXPECT, which carry on after a mismatch, so the line that restores it is still reached.
    fs::path previous = fs::current_path();
    fs::current_path(root);
    // The parent comes from the path as written, not from the folder it leads to. "." has no
    // parent part and gives the overview; "child/.." names the root, but cutting its last part
    // leaves "child", so that is the parent.
    std::map<std::string, std::string> expected = {
        {"/", "drives"},
        {".", "drives"},
        {"child", root.string()},
        {"./child/", root.string()},
        {"child/..", (root / "child").string()},
    };
    for (const auto& [path, parent] : expected)
        EXPECT_EQ(text(FolderNavigatorService::list_folders(path).at("parent_path")), parent) << path;
    EXPECT_EQ(text(FolderNavigatorService::list_folders(".").at("current_path")), root.string());
    EXPECT_EQ(text(FolderNavigatorService::list_folders(".").at("folders").at(0).at("path")), "./child");
    EXPECT_EQ(text(FolderNavigatorService::list_folders("/").at("current_path")), "/");
    fs::current_path(previous);
}

// A file named as a folder is the caller's mistake, not a failed scan.
TEST_F(FolderNavigator, MissingPathIsNotFoundAndAFileIsNoFolder) {
    std::string missing = (root / "gone").string();
    // Only the expected type is caught here. Another exception would escape and fail the test, so
    // the kind of error is pinned together with its text, which repeats the path as sent.
    try {
        FolderNavigatorService::list_folders(missing);
        FAIL() << "no failure";
    } catch (const NotFoundError& failure) {
        EXPECT_EQ(std::string(failure.what()), "Path '" + missing + "' does not exist.");
    }
    std::ofstream(root / "file.jpg") << "x";
    std::string file = (root / "file.jpg").string();
    try {
        FolderNavigatorService::list_folders(file);
        FAIL() << "no failure";
    } catch (const InvalidValueError& failure) {
        EXPECT_EQ(std::string(failure.what()), "Path '" + file + "' is not a folder.");
    }
}

TEST_F(FolderNavigator, OverviewHasTheExistingShortcutsInOrderThenTheRoot) {
    fs::create_directory(root / "Pictures");
    fs::create_directories(root / "elsewhere" / "Desk");
    // A shortcut may be a link, unlike an entry in a listing, and its path is answered resolved:
    // "Desktop" leads to elsewhere/Desk.
    fs::create_directory_symlink(root / "elsewhere" / "Desk", root / "Desktop");
    std::ofstream(root / "Documents") << "a file, not a folder";
    // Copied into a string before setenv, because the pointer getenv returns may no longer hold
    // the old value afterwards.
    std::string home = std::getenv("HOME");
    setenv("HOME", root.c_str(), 1);

    json::Object expected{
        {"current_path", "drives"},
        {"parent_path", ""},
        {"folders", json::Array{
            json::Object{{"name", "\u2B50 Desktop"}, {"path", (root / "elsewhere" / "Desk").string()}},
            json::Object{{"name", "\u2B50 Pictures (Photos)"}, {"path", (root / "Pictures").string()}},
            json::Object{{"name", "Root (/) "}, {"path", "/"}},
        }},
    };
    EXPECT_EQ(FolderNavigatorService::list_folders(std::nullopt), expected);
    // An empty path and "drives" in any of these spellings must give the same answer as no path at
    // all.
    for (const char* path : {"", "drives", "DRIVES", "Drives"})
        EXPECT_EQ(FolderNavigatorService::list_folders(path), expected) << path;
    setenv("HOME", home.c_str(), 1);
}

TEST(DriveEntries, ListsLocalRemovableAndNetworkDrivesInLetterOrder) {
    // Types 2, 3, 4 and 6 yield an entry and 0, 1 and 5 yield none; 4 and 6 share the label
    // "Network Drive".
    std::map<char, unsigned> types = {{'A', 1}, {'C', 3}, {'D', 5}, {'E', 2}, {'F', 4}, {'G', 0}, {'Z', 6}};
    std::uint32_t mask = 0;
    // Bit 0 stands for A and bit 25 for Z, so C sets bit 2.
    for (const auto& [letter, type] : types) mask |= std::uint32_t{1} << (letter - 'A');
    std::vector<char> asked;
    auto drives = FolderNavigatorService::drive_entries(mask, [&](char letter) {
        asked.push_back(letter);
        return types.at(letter);
    });
    EXPECT_EQ(drives, (json::Array{
                          json::Object{{"name", "Local Disk (C:)"}, {"path", "C:/"}},
                          json::Object{{"name", "Removable Disk (E:)"}, {"path", "E:/"}},
                          json::Object{{"name", "Network Drive (F:)"}, {"path", "F:/"}},
                          json::Object{{"name", "Network Drive (Z:)"}, {"path", "Z:/"}},
                      }));
    // The lookup runs once for each letter in the mask, in order, even where no entry results. A
    // letter outside the mask would make types.at throw.
    EXPECT_EQ(asked, (std::vector<char>{'A', 'C', 'D', 'E', 'F', 'G', 'Z'}));
}

TEST_F(FolderNavigator, CreatesTheTrimmedNameWithItsMissingParents) {
    // The second name is wrapped in a no-break space and an ideographic space, which a trim of
    // ASCII blanks would leave in place.
    for (const char* name : {"  Trip  ", "\u00a0Trip\u3000"}) {
        // Clears the first round's folder, since creating an existing one is refused.
        fs::remove_all(root / "Trip");
        auto answer = FolderNavigatorService::create_folder(root.string(), name);
        EXPECT_EQ(answer,
                  (json::Object{{"status", "success"}, {"path", (root / "Trip").string()}, {"name", "Trip"}}));
        EXPECT_TRUE(fs::is_directory(root / "Trip"));
    }

    fs::create_directory_symlink(root / "Trip", root / "link");
    // A slash inside the name makes nested folders: "2024" does not exist yet and is created on
    // the way. The answer gives the path behind the link.
    auto answer = FolderNavigatorService::create_folder((root / "link").string(), "2024/day 1");
    EXPECT_EQ(text(answer.at("path")), (root / "Trip" / "2024" / "day 1").string());
    EXPECT_TRUE(fs::is_directory(root / "Trip" / "2024" / "day 1"));
}

TEST_F(FolderNavigator, CreationRefusals) {
    fs::create_directory(root / "Existing");
    std::ofstream(root / "file") << "x";
    // An existence check follows the link and finds nothing, so this case meets the taken name
    // only on creation, hence its different message below.
    fs::create_symlink(root / "nowhere", root / "dangling");
    std::string parent = root.string();
    struct Case {
        std::string parent, name, message;
        const char* kind;
    };
    const std::string overview =
        "Cannot create a folder directly in root drives overview. Select a drive or folder first.";
    // The name is trimmed before it is looked up, so " Existing " collides and is quoted without
    // blanks. "in/../../outside" starts inside the parent but climbs out, while ".." alone is
    // reported as existing. A parent that is a file counts as missing.
    const std::vector<Case> cases = {
        {"drives", "x", overview, "invalid"},
        {"DRIVES", "x", overview, "invalid"},
        {"", "x", overview, "invalid"},
        {parent, " \t ", "Folder name cannot be empty.", "invalid"},
        {parent, "", "Folder name cannot be empty.", "invalid"},
        {parent + "/missing", "x", "Parent directory '" + parent + "/missing' does not exist.", "not found"},
        {parent + "/file", "x", "Parent directory '" + parent + "/file' does not exist.", "not found"},
        {parent, "\u00a0\u3000\u2007", "Folder name cannot be empty.", "invalid"},
        {parent, "/tmp/outside", "Folder name '/tmp/outside' must stay inside the parent folder: no leading '/' and no '..'.",
         "invalid"},
        {parent, "../outside", "Folder name '../outside' must stay inside the parent folder: no leading '/' and no '..'.",
         "invalid"},
        {parent, "in/../../outside",
         "Folder name 'in/../../outside' must stay inside the parent folder: no leading '/' and no '..'.", "invalid"},
        {parent, " Existing ", "Folder 'Existing' already exists.", "exists"},
        {parent, "..", "Folder '..' already exists.", "exists"},
        {parent, "dangling", "[Errno 17] File exists: '" + parent + "/dangling'", "exists"},
    };
    for (const Case& c : cases) {
        try {
            FolderNavigatorService::create_folder(c.parent, c.name);
            ADD_FAILURE() << c.parent << " / " << c.name << ": created";
        } catch (const InvalidValueError& failure) {
            // Each handler checks the kind too, so the right message under the wrong exception
            // type still fails.
            EXPECT_EQ(c.kind, std::string("invalid")) << c.name;
            EXPECT_EQ(failure.what(), c.message);
        } catch (const AlreadyExistsError& failure) {
            EXPECT_EQ(c.kind, std::string("exists")) << c.name;
            EXPECT_EQ(failure.what(), c.message);
        } catch (const NotFoundError& failure) {
            EXPECT_EQ(c.kind, std::string("not found")) << c.name;
            EXPECT_EQ(failure.what(), c.message);
        }
    }
    // A refusal must leave nothing behind, including "in", which making the parents of
    // "in/../../outside" one by one would have created.
    EXPECT_FALSE(fs::exists(root / "x"));
    EXPECT_FALSE(fs::exists(root.parent_path() / "outside"));
    EXPECT_FALSE(fs::exists("/tmp/outside"));
    EXPECT_FALSE(fs::exists(root / "in"));
}

TEST_F(FolderNavigator, PathsWithANullCharacterAreRefused) {
    // The explicit lengths keep the null inside the view; without them the literal would end at
    // "/tmp". A system call would likewise stop at the null, and the second request would create
    // "a", which the last check rules out.
    EXPECT_THROW(FolderNavigatorService::list_folders(std::string_view("/tmp\0/x", 7)), InvalidValueError);
    EXPECT_THROW(FolderNavigatorService::create_folder(root.string(), std::string_view("a\0b", 3)),
                 InvalidValueError);
    EXPECT_FALSE(fs::exists(root / "a"));
}

}  // namespace
}  // namespace orvane
