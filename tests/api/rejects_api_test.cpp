// Ignored photos moved out of the shoot over the real application: into the folder of
// rejects or the trash (a scratch one through XDG_DATA_HOME), with their sidecars and the
// chosen files of a pair, checked on disk and in the stored document; put back; a journal
// left by a killed process settled at the next load; the scan and the export never take
// the moved photos.
#include "services/rejects/move_journal.hpp"
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"
#include "support/xmp_sidecar_text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orvane {
namespace {
namespace fs = std::filesystem;

// Every test gets a shoot with a RAW and JPEG pair, two photos in the top folder and one in a
// subfolder, and a project over them. The pair, IMG_2 and IMG_3 are ignored and IMG_4 is left
// pending. Tests then move photos out and put them back through the endpoints, and compare the
// disk with the moved_away field of the stored records.
class RejectsApi : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_appdata();
        shoot_ = testing::make_folder("Rejects");
        // The scratch trash is set in the environment before the server starts, so the server
        // never works on the real trash of whoever runs the tests.
        trash_home_ = testing::make_folder("TrashHome");
        ::setenv("XDG_DATA_HOME", trash_home_.c_str(), 1);
        // Each file holds its own name as its content, so a test can tell later which file it
        // finds under a changed name.
        for (const char* name : {"IMG_1.CR2", "IMG_1.JPG", "IMG_2.jpg", "day2/IMG_3.jpg", "IMG_4.jpg"})
            testing::write_text(shoot_ / name, name);
        // The two sidecars are named in different ways: IMG_1.xmp goes by the stem and so belongs
        // to both files of the pair, while IMG_3.jpg.xmp carries the photo's full name.
        testing::write_text(shoot_ / "IMG_1.xmp", testing::xmp_sidecar_text(R"(xmp:Rating="1")"));
        testing::write_text(shoot_ / "day2/IMG_3.jpg.xmp", testing::xmp_sidecar_text(R"(xmp:Rating="2")"));
        server_ = testing::start_orvane();
        auto created = server_->post("/api/projects", json::Object{{"project_name", "Rejects"}, {"source_directory", shoot_.string()}});
        ASSERT_EQ(created.status, 200) << created.body;
        // Only the JPEG of the pair is ignored here; its RAW gets the mark through pairing.
        for (const char* name : {"IMG_1.JPG", "IMG_2.jpg", "day2/IMG_3.jpg"}) ignore(name);
        post("/api/photos/rating", {{"photo_path", "IMG_2.jpg"}, {"rating", 4}});
    }

    // The variable belongs to the whole process, so it is taken back for the tests that follow.
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

    void ignore(const std::string& path) {
        post("/api/photos/action", {{"photo_path", path}, {"status", "ignored"}});
    }

    // This uses EXPECT because googletest's ASSERT works only in functions that return void. An
    // answer other than 200 is not parsed, and the caller gets an empty object.
    json::Object post(const std::string& route, json::Object body, int status = 200) {
        body["project_dir"] = shoot_.string();
        auto answer = server_->post(route, body);
        EXPECT_EQ(answer.status, status) << route << ": " << answer.body;
        return status == 200 ? testing::parse_plain(answer.body).as_object() : json::Object{};
    }

    static json::Array listed(std::initializer_list<const char*> paths) {
        json::Array list;
        for (const char* path : paths) list.push_back(json::Object{{"path", path}});
        return list;
    }

    // By default all five photos are offered, including the pending one, so the server has to pick
    // out the ignored ones itself.
    json::Object move(json::Object choice, std::initializer_list<const char*> photos = {"IMG_1.CR2", "IMG_1.JPG", "IMG_2.jpg", "day2/IMG_3.jpg", "IMG_4.jpg"}) {
        choice["photos"] = listed(photos);
        return post("/api/photos/move-ignored", std::move(choice));
    }

    json::Object record(const std::string& key) {
        return testing::stored_document(shoot_.string()).at("photos").at(key).as_object();
    }

    // The presence of the key alone marks a photo as moved; putting it back removes the key.
    bool moved(const std::string& key) { return record(key).contains("moved_away"); }

    fs::path shoot_;
    fs::path trash_home_;
    std::unique_ptr<testing::TestServer> server_;
};

TEST_F(RejectsApi, IgnoredPhotosGoToTheFolderWithTheirSidecarsAndComeBack) {
    json::Object answer = move({{"place", "folder"}});
    // Pairing joins the RAW to its JPEG's mark; the pending photo stays.
    EXPECT_EQ(answer.at("moved").as_array().size(), 4u) << boost::json::serialize(answer);
    fs::path rejected = shoot_ / "Rejected";
    for (const char* name : {"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp", "IMG_2.jpg", "day2/IMG_3.jpg", "day2/IMG_3.jpg.xmp"}) {
        EXPECT_TRUE(fs::exists(rejected / name)) << name;
        EXPECT_FALSE(fs::exists(shoot_ / name)) << name;
    }
    EXPECT_TRUE(fs::exists(shoot_ / "IMG_4.jpg"));
    EXPECT_FALSE(moved("IMG_4.jpg"));
    json::Object kept = record("IMG_2.jpg");
    EXPECT_EQ(kept.at("status"), "ignored");
    EXPECT_EQ(kept.at("rating"), 4);
    EXPECT_EQ(kept.at("moved_away").at("place"), "folder");
    // Each item of files is a pair of the old and the new path, so index 1 is where the photo
    // went.
    EXPECT_EQ(kept.at("moved_away").at("files").at(0).at(1).as_string(), (rejected / "IMG_2.jpg").string());

    json::Object back = post("/api/photos/put-back", {{"photos", listed({"IMG_1.CR2", "IMG_1.JPG", "IMG_2.jpg", "day2/IMG_3.jpg"})}});
    EXPECT_EQ(back.at("moved").as_array().size(), 4u) << boost::json::serialize(back);
    for (const char* name : {"IMG_1.CR2", "IMG_1.JPG", "IMG_1.xmp", "IMG_2.jpg", "day2/IMG_3.jpg", "day2/IMG_3.jpg.xmp"})
        EXPECT_TRUE(fs::exists(shoot_ / name)) << name;
    // The subfolder that the move made under the folder of rejects goes again once it is empty.
    EXPECT_FALSE(fs::exists(rejected / "day2"));
    EXPECT_FALSE(moved("IMG_2.jpg"));
    // The record stays in the document while the photo is away, so its rating outlasts the way
    // there and back.
    EXPECT_EQ(record("IMG_2.jpg").at("rating"), 4);
}

// Both files are ignored and both are offered, but pair_files lets only one go. IMG_1.xmp serves
// the two of them, so it has to stay as long as one of them does.
TEST_F(RejectsApi, OnlyTheChosenFilesOfAPairGoAndASharedSidecarStaysWithTheOneLeft) {
    struct Case {
        const char* pair_files;
        const char* goes;
        const char* stays;
    };
    for (const Case& c : {Case{"raw", "IMG_1.CR2", "IMG_1.JPG"}, Case{"jpeg", "IMG_1.JPG", "IMG_1.CR2"}}) {
        SCOPED_TRACE(c.pair_files);
        move({{"place", "folder"}, {"pair_files", c.pair_files}}, {"IMG_1.CR2", "IMG_1.JPG"});
        EXPECT_TRUE(fs::exists(shoot_ / "Rejected" / c.goes));
        EXPECT_TRUE(fs::exists(shoot_ / c.stays));
        EXPECT_TRUE(fs::exists(shoot_ / "IMG_1.xmp"));
        EXPECT_TRUE(moved(c.goes));
        EXPECT_FALSE(moved(c.stays));
        // The file is put back so that the second case starts from a complete pair again.
        post("/api/photos/put-back", {{"photos", listed({c.goes})}});
        EXPECT_TRUE(fs::exists(shoot_ / c.goes));
    }
}

TEST_F(RejectsApi, TheTrashGetsEachFileWithItsInfoAndGivesItBack) {
    // The name is already taken in the trash, so the new arrival has to become IMG_2.2.jpg and the
    // older file must keep its content.
    testing::write_text(trash_home_ / "Trash/files/IMG_2.jpg", "an older trashed file of that name");
    move({{"place", "trash"}}, {"IMG_2.jpg", "day2/IMG_3.jpg"});
    fs::path files = trash_home_ / "Trash/files";
    fs::path info = trash_home_ / "Trash/info";
    EXPECT_EQ(testing::read_text(files / "IMG_2.jpg"), "an older trashed file of that name");
    EXPECT_EQ(testing::read_text(files / "IMG_2.2.jpg"), "IMG_2.jpg");
    // The trash is flat: the photo from day2 and its sidecar lie there without their subfolder, so
    // the way back depends on the recorded paths.
    EXPECT_TRUE(fs::exists(files / "IMG_3.jpg.xmp"));
    std::string trash_info = testing::read_text(info / "IMG_2.2.jpg.trashinfo");
    EXPECT_NE(trash_info.find("[Trash Info]\nPath=" + (shoot_ / "IMG_2.jpg").string() + "\nDeletionDate="),
              std::string::npos)
        << trash_info;
    // A sidecar is a trashed file like the others and has an info file of its own.
    EXPECT_TRUE(fs::exists(info / "IMG_3.jpg.xmp.trashinfo"));
    EXPECT_FALSE(fs::exists(shoot_ / "IMG_2.jpg"));
    EXPECT_EQ(record("IMG_2.jpg").at("moved_away").at("place"), "trash");

    post("/api/photos/put-back", {{"photos", listed({"IMG_2.jpg", "day2/IMG_3.jpg"})}});
    EXPECT_EQ(testing::read_text(shoot_ / "IMG_2.jpg"), "IMG_2.jpg");
    EXPECT_TRUE(fs::exists(shoot_ / "day2/IMG_3.jpg.xmp"));
    // Putting back removes the info file along with the trashed file, while the older IMG_2.jpg,
    // which is not part of this move, stays in the trash.
    EXPECT_FALSE(fs::exists(info / "IMG_2.2.jpg.trashinfo"));
    EXPECT_FALSE(fs::exists(files / "IMG_2.2.jpg"));
    EXPECT_TRUE(fs::exists(files / "IMG_2.jpg"));
}

// Two photos fail for different reasons: IMG_2 is gone from the shoot, and for IMG_3 a plain file
// stands where the folder day2 would have to be made. The request still answers 200, names both
// under failed and moves the pair.
TEST_F(RejectsApi, AFileThatCannotMoveIsNamedAndTheOthersGo) {
    fs::remove(shoot_ / "IMG_2.jpg");
    testing::write_text(shoot_ / "Rejected/day2", "a file where the folder would go");
    json::Object answer = move({{"place", "folder"}}, {"IMG_2.jpg", "day2/IMG_3.jpg", "IMG_1.JPG", "IMG_1.CR2"});
    json::Array failed = answer.at("failed").as_array();
    ASSERT_EQ(failed.size(), 2u) << boost::json::serialize(answer);
    EXPECT_EQ(failed.at(0).at("path"), "IMG_2.jpg");
    EXPECT_EQ(failed.at(1).at("path"), "day2/IMG_3.jpg");
    EXPECT_TRUE(fs::exists(shoot_ / "day2/IMG_3.jpg"));
    // The sidecar stays where its photo stays; a failed photo is not left half moved.
    EXPECT_TRUE(fs::exists(shoot_ / "day2/IMG_3.jpg.xmp"));
    EXPECT_FALSE(moved("day2/IMG_3.jpg"));
    EXPECT_TRUE(moved("IMG_1.JPG"));
    EXPECT_TRUE(fs::exists(shoot_ / "Rejected/IMG_1.JPG"));
}

TEST_F(RejectsApi, AFolderNameThatLeavesTheShootIsRefused) {
    // The name has to be one plain folder inside the shoot, so going up, nesting and a leading dot
    // are each answered with 400, and nothing is moved.
    for (const char* name : {"../Elsewhere", "a/b", "..", ".hidden", ""}) {
        SCOPED_TRACE(name);
        json::Object body{{"place", "folder"}, {"folder_name", name}, {"photos", listed({"IMG_2.jpg"})}};
        post("/api/photos/move-ignored", body, 400);
    }
    EXPECT_TRUE(fs::exists(shoot_ / "IMG_2.jpg"));
    EXPECT_FALSE(fs::exists(shoot_.parent_path() / "Elsewhere"));
}

// The photo itself decides which way a broken move is settled. Where it has already arrived, the
// rest follows and the record is marked as moved; where it still lies in the shoot, whatever went
// ahead of it is taken back.
TEST_F(RejectsApi, AJournalLeftByAKilledMoveIsSettledFromWhatLiesOnDisk) {
    // Three photos caught at different moments: IMG_2 moved without its sidecar yet, IMG_3
    // not moved but its sidecar already, IMG_4's trash info written before its rename.
    fs::path rejected = shoot_ / "Rejected";
    // SetUp gives IMG_2 no sidecar, so one is made here and left behind while its photo is moved
    // by hand.
    testing::write_text(shoot_ / "IMG_2.xmp", testing::xmp_sidecar_text(R"(xmp:Rating="4")"));
    fs::create_directories(rejected / "day2");
    fs::rename(shoot_ / "IMG_2.jpg", rejected / "IMG_2.jpg");
    fs::rename(shoot_ / "day2/IMG_3.jpg.xmp", rejected / "day2/IMG_3.jpg.xmp");
    fs::path trashed = trash_home_ / "Trash/files/IMG_4.jpg";
    // The info file exists but nothing lies under Trash/files, as when a move stops between the
    // two steps.
    testing::write_text(trash_home_ / "Trash/info/IMG_4.jpg.trashinfo", "[Trash Info]\n");
    fs::create_directories(trashed.parent_path());
    // This builds one journal unit for a photo. Its last value has the same shape as moved_away in
    // a stored record: the place and the pairs of old and new paths. The list is filled before
    // files is moved into the unit, since it would be empty afterwards.
    auto unit = [](std::string photo, std::vector<FileMove> files, TrashCrossing trash) {
        json::Array listed;
        for (const FileMove& file : files) listed.push_back(json::Array{file.from.string(), file.to.string()});
        json::Value after = json::Object{{"place", trash == TrashCrossing::In ? "trash" : "folder"}, {"files", listed}};
        return MoveUnit{std::move(photo), std::move(files), trash, nullptr, std::move(after)};
    };
    write_journal(testing::project_file_of(shoot_.string()),
                  {unit("IMG_2.jpg", {{shoot_ / "IMG_2.jpg", rejected / "IMG_2.jpg"}, {shoot_ / "IMG_2.xmp", rejected / "IMG_2.xmp"}}, TrashCrossing::None),
                   unit("day2/IMG_3.jpg", {{shoot_ / "day2/IMG_3.jpg", rejected / "day2/IMG_3.jpg"}, {shoot_ / "day2/IMG_3.jpg.xmp", rejected / "day2/IMG_3.jpg.xmp"}}, TrashCrossing::None),
                   unit("IMG_4.jpg", {{shoot_ / "IMG_4.jpg", trashed}}, TrashCrossing::In)});

    // Loading the project is what settles the journal; no other request is made before the checks.
    auto loaded = server_->get(testing::with_query("/api/projects/load", "source_directory", shoot_.string()));
    ASSERT_EQ(loaded.status, 200) << loaded.body;
    // IMG_2 had arrived, so its sidecar is brought after it and the record is marked.
    EXPECT_TRUE(fs::exists(rejected / "IMG_2.xmp"));
    EXPECT_TRUE(moved("IMG_2.jpg"));
    // IMG_3 had not left, so its sidecar comes back from the folder of rejects and the record
    // stays unmarked.
    EXPECT_TRUE(fs::exists(shoot_ / "day2/IMG_3.jpg.xmp"));
    EXPECT_FALSE(moved("day2/IMG_3.jpg"));
    EXPECT_TRUE(fs::exists(shoot_ / "IMG_4.jpg"));
    // An info file without its trashed file would describe nothing, so it is removed and IMG_4
    // stays where it was.
    EXPECT_FALSE(fs::exists(trash_home_ / "Trash/info/IMG_4.jpg.trashinfo"));
    EXPECT_FALSE(moved("IMG_4.jpg"));
    // The journal goes once it is settled, so a later load does not act on it again.
    EXPECT_FALSE(fs::exists(journal_of(testing::project_file_of(shoot_.string()))));
}

TEST_F(RejectsApi, ANewProjectAndTheExportLeaveTheMovedPhotosOut) {
    post("/api/photos/album", {{"photo_path", "IMG_2.jpg"}, {"album_name", "Keep"}, {"action", "add"}});
    // The photo is ignored once more after the change of album, because the move takes only
    // ignored photos.
    ignore("IMG_2.jpg");
    move({{"place", "folder"}, {"folder_name", "Weg"}}, {"IMG_2.jpg"});
    fs::path exports = testing::make_folder("RejectsExport");
    post("/api/projects/export", {{"export_dir", exports.string()}});
    json::Object status = testing::record_when_done(*server_, "/api/projects/export/status", shoot_.string(), "status");
    EXPECT_EQ(status.at("status"), "done");
    // The photo still belongs to the album Keep, but its file is away, so the export finishes as
    // done without a copy of it.
    EXPECT_FALSE(fs::exists(exports / "Rejects" / "Keep" / "IMG_2.jpg"));

    // A new project over a shoot with folders of rejects takes none of their photos: the
    // one named "Rejected" and the one this move made under its own name.
    fs::path second = testing::make_folder("SecondShoot");
    // The folder made by the move is carried into a shoot that has no project yet, so the new
    // project's own records cannot say what it is.
    fs::rename(shoot_ / "Weg", second / "Weg");
    testing::write_text(second / "Rejected/old.jpg", "rejected by hand earlier");
    testing::write_text(second / "sub/kept.jpg", "kept");
    auto created = server_->post("/api/projects", json::Object{{"project_name", "Second"}, {"source_directory", second.string()}});
    ASSERT_EQ(created.status, 200) << created.body;
    // The photo that is taken lies in a subfolder as well, so the other two are left out for the
    // folders they are in and not for their depth.
    EXPECT_EQ(testing::keys_of(testing::stored_document(second.string()).at("photos")),
              std::vector<std::string>{"sub/kept.jpg"});
}

}  // namespace
}  // namespace orvane
