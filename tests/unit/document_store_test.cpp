// The document store: an edit reuses the parsed document of the last edit only while no
// other write has come between, and every write moves the file's revision on.
#include "services/project/document_store.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

namespace orvane {
namespace {
using namespace testing;

json::Value stored(const std::filesystem::path& file) { return parse_plain(read_text(file)); }

TEST(DocumentEdit, AFileReplacedByAnotherWriterIsReadAgain) {
    auto file = make_folder("edits") / "project.json";
    write_text(file, R"({"photos": {"a.jpg": {"status": "pending"}}})");
    auto mark = [](const char* status) {
        return [status](json::Object& document) { document["photos"].as_object()["a.jpg"].as_object()["status"] = status; };
    };
    edit_document(file, mark("selected"));
    EXPECT_EQ(stored(file).at("photos").at("a.jpg").at("status"), "selected");

    // Another writer (a whole-document save) replaces the file in between.
    write_text(file, R"({"photos": {"a.jpg": {"status": "pending"}, "b.jpg": {"status": "ignored"}}})");
    edit_document(file, mark("ignored"));
    json::Value after = stored(file);
    EXPECT_EQ(after.at("photos").at("a.jpg").at("status"), "ignored");
    EXPECT_EQ(after.at("photos").at("b.jpg").at("status"), "ignored");
    EXPECT_EQ(after.at("photos").as_object().size(), 2u);
}

TEST(DocumentEdit, AFailedChangeWritesAndKeepsNothing) {
    auto file = make_folder("edits") / "project.json";
    write_text(file, R"({"n": 1})");
    edit_document(file, [](json::Object& document) { document["n"] = 2; });
    std::string before = read_text(file);
    EXPECT_THROW(edit_document(file,
                               [](json::Object& document) {
                                   document["n"] = 99;
                                   throw RuntimeFailure("half done");
                               }),
                 RuntimeFailure);
    EXPECT_EQ(read_text(file), before);
    // The half-made change is not taken up by the next edit.
    edit_document(file, [](json::Object& document) { document["m"] = 3; });
    EXPECT_EQ(stored(file), json::parse(R"({"n": 2, "m": 3})"));
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {
using namespace testing;
namespace fs = std::filesystem;

json::Value shoot(const char* a, const char* b) {
    return json::Object{{"photos", json::Object{{"a.jpg", json::Object{{"status", a}}},
                                                {"b.jpg", json::Object{{"status", b}}}}}};
}

auto mark(const char* photo, const char* status) {
    return [=](json::Object& document) { document["photos"].as_object()[photo].as_object()["status"] = status; };
}

TEST(DocumentStore, ASaveBetweenEditsIsNeverUndoneWhateverTheFileTimes) {
    fs::path folder = make_folder("coarse");
    fs::path file = folder / "project.json";
    replace_document(file, shoot("pending", "pending"));
    edit_document(file, mark("b.jpg", "ignored"));
    struct stat edited {};
    ASSERT_EQ(::stat(file.c_str(), &edited), 0);
    fs::path same_inode = folder / "same-inode";
    fs::create_hard_link(file, same_inode);

    replace_document(file, shoot("ignored", "pending"));
    // What a file system with coarse times (FAT, exFAT, ext2, network shares) does to the
    // next save of a text of the same length: its file takes the freed inode of the edit's
    // file and gets the same time, so the file's identity is the edit's again.
    std::string saved = read_text(file);
    ASSERT_EQ(saved.size(), std::size_t(edited.st_size));
    std::ofstream(same_inode, std::ios::binary | std::ios::trunc) << saved;
    const struct timespec times[2] = {edited.st_atim, edited.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, same_inode.c_str(), times, 0), 0);
    fs::rename(same_inode, file);

    edit_document(file, mark("b.jpg", "pending"));
    EXPECT_EQ(stored(file), shoot("ignored", "pending"));
}

TEST(DocumentStore, EveryWriteMovesTheRevisionOn) {
    auto file = make_folder("revisions") / "project.json";
    EXPECT_FALSE(document_revision(file));
    std::vector<std::string> seen{replace_document(file, shoot("pending", "pending"))};
    EXPECT_EQ(document_revision(file), seen.back());
    EXPECT_EQ(document_revision(file), seen.back());  // reading does not move it
    DocumentEdit edit = edit_document(file, mark("a.jpg", "selected"));
    EXPECT_EQ(edit.previous, seen.back());  // an edit names the revision it was made over
    EXPECT_EQ(document_revision(file), edit.current);
    seen.push_back(edit.current);
    seen.push_back(replace_document(file, shoot("pending", "pending")));
    write_text(file, R"({"photos": {}})");  // another program replaces the file
    seen.push_back(document_revision(file).value());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
}

TEST(DocumentStore, AConditionalReplaceWritesOnlyOverTheRevisionItNames) {
    auto file = make_folder("conditions") / "project.json";
    RevisionCondition any{true, {}};
    EXPECT_THROW(replace_document(file, shoot("pending", "pending"), any), RevisionConflict);
    EXPECT_FALSE(fs::exists(file));

    std::string loaded = replace_document(file, shoot("pending", "pending"));
    std::string marked = edit_document(file, mark("a.jpg", "selected")).current;
    std::string before = read_text(file);
    for (const RevisionCondition& stale : {RevisionCondition{false, {loaded}}, RevisionCondition{false, {}},
                                           RevisionCondition{false, {"", loaded + "x"}}})
        EXPECT_THROW(replace_document(file, shoot("ignored", "ignored"), stale), RevisionConflict);
    EXPECT_EQ(read_text(file), before);

    std::string saved = replace_document(file, shoot("ignored", "pending"), RevisionCondition{false, {loaded, marked}});
    EXPECT_EQ(document_revision(file), saved);
    replace_document(file, shoot("ignored", "ignored"), any);
    EXPECT_EQ(stored(file), shoot("ignored", "ignored"));
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {
using namespace testing;

// Another program rewrites the document in place: same inode, same size, and its
// modification time set back. The next edit must start from what it wrote.
TEST(DocumentStore, AFileRewrittenInPlaceWithItsSizeAndTimeIsReadAgain) {
    auto file = make_folder("in-place") / "project.json";
    replace_document(file, shoot("pending", "pending"));
    edit_document(file, mark("a.jpg", "selected"));
    struct stat edited {};
    ASSERT_EQ(::stat(file.c_str(), &edited), 0);

    // File times come from a coarse clock: wait until it has moved past the edit's write.
    auto clock_probe = file.parent_path() / "probe";
    struct stat probe {};
    do {
        write_text(clock_probe, "x");
        ASSERT_EQ(::stat(clock_probe.c_str(), &probe), 0);
    } while (probe.st_ctim.tv_sec == edited.st_ctim.tv_sec && probe.st_ctim.tv_nsec == edited.st_ctim.tv_nsec);
    std::string text = read_text(file);
    std::string rewritten = text;
    rewritten.replace(rewritten.rfind("pending"), 7, "ignore ");  // b.jpg, the same length
    ASSERT_EQ(rewritten.size(), text.size());
    std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << rewritten;
    const struct timespec times[2] = {edited.st_atim, edited.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, edited.st_ino);

    edit_document(file, mark("a.jpg", "ignored"));
    EXPECT_EQ(stored(file).at("photos").at("b.jpg").at("status"), "ignore ");
    EXPECT_EQ(stored(file).at("photos").at("a.jpg").at("status"), "ignored");
}

}  // namespace
}  // namespace orvane
