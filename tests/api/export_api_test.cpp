// The export over the real application: folder layout, copies, status and percentages,
// cancellation, file-name collisions and failed exports.
#include "services/progress_registry.hpp"
#include "services/project/project_key.hpp"
#include "services/project/project_service.hpp"
#include "support/exiftool.hpp"
#include "support/read_capability.hpp"
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <set>
#include <thread>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::keys_of;
using testing::with_query;

// Without albums the status decides alone: "selected" sends the photo to the Selected folder,
// "pending" keeps it out of the export.
json::Object photo(std::string_view status, json::Array albums = {}) {
    return json::Object{{"status", status}, {"albums", std::move(albums)}, {"metrics", json::Object{}}};
}

// Every file under `folder`, as paths relative to it.
std::set<std::string> files_under(const fs::path& folder) {
    std::set<std::string> files;
    // recursive_directory_iterator throws on a missing folder, so an absent one is answered as an
    // empty set. Only regular files are collected, so a folder left empty does not show in the
    // comparisons.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).generic_string());
    return files;
}

// The tests build a shoot folder and a project document, start an export over HTTP, poll its
// status and compare the files under the target with an expected set. The export runs in the
// background and start returns once it is accepted, so finished_status has to come before any look
// at the copies. Failures during the run show in the status and not in the answer to start. The
// server runs inside the test process, which lets some tests reach the progress record directly
// through replace_progress and copy_progress.
class ExportApi : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_appdata();
        server = testing::start_orvane();
        photos = testing::make_folder("shoot");
        exports = testing::make_folder("exports");
    }

    // A photo file with its own content, permission bits and a modification time with
    // nanoseconds, so that the copies can be compared with it.
    void add_photo_file(const std::string& relative, std::string content, mode_t mode = 0640) {
        fs::path file = photos / relative;
        // The content is written first, since a mode such as 0000 would block the write for an
        // ordinary user. The times are set last, since writing would move the modification time.
        testing::write_text(file, content);
        ::chmod(file.c_str(), mode);
        // Access time first, then modification time, as utimensat expects them. Setting explicit
        // times needs ownership of the file and not permission to write it, so it also works after
        // a mode of 0000.
        const timespec times[2] = {{1600000000, 123456789}, {1700000000, 987654321}};
        ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    }

    // Without a name the key is left out of the document, which is not the same as an empty name:
    // the first exports into Exported_Project, the second uses no project folder at all.
    void write_project(json::Object photos_map, std::optional<std::string> name = "Trip") {
        json::Object document;
        if (name) document["project_name"] = *name;
        document["source_directory"] = photos.string();
        document["photos"] = std::move(photos_map);
        document["albums"] = json::Object{};
        ProjectService::write_document(testing::project_file_of(photos.string()), document);
    }

    testing::Answer start(const fs::path& target) {
        return server->post("/api/projects/export",
                            json::Object{{"project_dir", photos.string()}, {"export_dir", target.string()}});
    }

    json::Object status(const std::string& project_dir) {
        return server->get(with_query("/api/projects/export/status", "project_dir", project_dir))
            .json()
            .as_object();
    }

    // Polls until the export has left "running" (and "cancelling"), at most a minute.
    json::Object finished_status() {
        // Both "running" and "cancelling" count as unfinished. A cancel request sent after the end
        // turns the status to "cancelling" again, so call this before such a request and not after
        // it.
        for (int poll = 0; poll < 6000; ++poll) {
            json::Object answer = status(photos.string());
            std::string_view state = answer.at("status").as_string();
            if (state != "running" && state != "cancelling") return answer;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the export did not end";
        return {};
    }

    json::Object analysis_status(const std::string& project_dir) {
        return server->get(with_query("/api/analysis/status", "project_dir", project_dir)).json().as_object();
    }

    std::unique_ptr<testing::TestServer> server;
    fs::path photos;
    fs::path exports;
};

TEST_F(ExportApi, CopiesChosenPhotosIntoAlbumFoldersWithTheirTimesAndPermissions) {
    add_photo_file("day1/IMG_0001.JPG", "selected, no album");
    add_photo_file("day1/IMG_0002.JPG", "in two albums", 0600);
    add_photo_file("day2/IMG_0003.JPG", "ignored but in an album");
    add_photo_file("day2/IMG_0004.JPG", "pending, no album");
    // Four of the five photos count: the selected one, the two in albums whatever their status,
    // and the selected one whose file was never made. The pending photo without an album is not
    // part of the total.
    write_project(json::Object{
        {"day1/IMG_0001.JPG", photo("selected")},
        {"day1/IMG_0002.JPG", photo("pending", {"Family", "Trip"})},
        {"day2/IMG_0003.JPG", photo("ignored", {"Family"})},
        {"day2/IMG_0004.JPG", photo("pending")},
        {"day2/GONE.JPG", photo("selected")},
    });
    fs::path target = exports / "not" / "there" / "yet";

    auto answer = start(target);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"status":"success","message":"Photos export initiated."})");
    json::Array failures{json::Object{{"path", "day2/GONE.JPG"}, {"reason", "The file is gone from its folder."}}};
    // copied counts photos and not files: IMG_0002.JPG is written into two albums but adds 1. The
    // percentage includes the failure, 3 + 1 of 4 giving 100, so a run with failures still reaches
    // the end.
    EXPECT_EQ(finished_status(), (json::Object{{"copied", 3},
                                               {"current", 3},
                                               {"total", 4},
                                               {"status", "incomplete"},
                                               {"percentage", 100},
                                               {"failed", 1},
                                               {"failures", failures}}));

    fs::path root = target / "Trip";
    EXPECT_EQ(files_under(target),
              (std::set<std::string>{"Trip/Selected/IMG_0001.JPG", "Trip/Family/IMG_0002.JPG",
                                     "Trip/Trip/IMG_0002.JPG", "Trip/Family/IMG_0003.JPG"}));
    EXPECT_EQ(testing::read_text(root / "Trip" / "IMG_0002.JPG"), "in two albums");
    struct stat copy {};
    // Looks at the copy in Family and not at the one in Trip read above, because reading a file
    // may move its access time.
    ASSERT_EQ(::stat((root / "Family" / "IMG_0002.JPG").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 07777, 0600u);
    EXPECT_EQ(copy.st_mtim.tv_sec, 1700000000);
    EXPECT_EQ(copy.st_mtim.tv_nsec, 987654321);
    EXPECT_EQ(copy.st_atim.tv_sec, 1600000000);
    ASSERT_EQ(::stat((root / "Selected" / "IMG_0001.JPG").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 07777, 0640u);
}

TEST_F(ExportApi, ASecondExportReplacesTheFilesOfTheFirst) {
    add_photo_file("IMG_0001.JPG", "new content");
    write_project(json::Object{{"IMG_0001.JPG", photo("selected")}});
    testing::write_text(exports / "Trip" / "Selected" / "IMG_0001.JPG", "old content");
    // An ordinary user cannot open a read-only file and write over it, so the export has to
    // replace it.
    fs::permissions(exports / "Trip" / "Selected" / "IMG_0001.JPG", fs::perms::owner_read);

    start(exports);
    EXPECT_EQ(finished_status().at("status"), "done");
    EXPECT_EQ(testing::read_text(exports / "Trip" / "Selected" / "IMG_0001.JPG"), "new content");
    // A file left by an earlier export is no name clash: no IMG_0001 (2).JPG may appear beside it.
    EXPECT_EQ(files_under(exports), (std::set<std::string>{"Trip/Selected/IMG_0001.JPG"}));
}

TEST_F(ExportApi, PhotosWithTheSameFileNameInOneFolderAreAllKept) {
    add_photo_file("day1/IMG_0001.JPG", "first");
    add_photo_file("day2/IMG_0001.JPG", "second");
    add_photo_file("day3/img_0001.jpg", "third, other letter case");
    add_photo_file("day4/IMG_0001 (2).JPG", "a real name that a suffix already took");
    add_photo_file("day5/IMG_0001.JPG", "in another album");
    // Names are given out in document order and compared without regard to letter case. day1 keeps
    // IMG_0001.JPG and day2 takes (2). For day3 both are taken, so it gets (3) in its own
    // spelling. The real name from day4 is taken too and gets a suffix after its whole stem,
    // IMG_0001 (2) (2). day5 goes to another folder and clashes with nothing.
    write_project(json::Object{
        {"day1/IMG_0001.JPG", photo("selected", {"Best"})},
        {"day2/IMG_0001.JPG", photo("selected", {"Best"})},
        {"day3/img_0001.jpg", photo("selected", {"Best"})},
        {"day4/IMG_0001 (2).JPG", photo("selected", {"Best"})},
        {"day5/IMG_0001.JPG", photo("selected", {"Other"})},
    });
    fs::path best = exports / "Trip" / "Best";

    // The second round exports over the files of the first and must reach the same names. Were
    // files on disk counted as taken, the suffixes would climb with each export.
    for (int round = 0; round < 2; ++round) {
        start(exports);
        EXPECT_EQ(finished_status().at("status"), "done");
        EXPECT_EQ(files_under(exports), (std::set<std::string>{
                                            "Trip/Best/IMG_0001.JPG",
                                            "Trip/Best/IMG_0001 (2).JPG",
                                            "Trip/Best/img_0001 (3).jpg",
                                            "Trip/Best/IMG_0001 (2) (2).JPG",
                                            "Trip/Other/IMG_0001.JPG",
                                        }))
            << "round " << round;
        EXPECT_EQ(testing::read_text(best / "IMG_0001.JPG"), "first");
        EXPECT_EQ(testing::read_text(best / "IMG_0001 (2).JPG"), "second");
        EXPECT_EQ(testing::read_text(best / "img_0001 (3).jpg"), "third, other letter case");
        EXPECT_EQ(testing::read_text(best / "IMG_0001 (2) (2).JPG"),
                  "a real name that a suffix already took");
    }
}

TEST_F(ExportApi, SidecarsTravelWithTheirPhotosRenamedOnAClash) {
    add_photo_file("day1/IMG_0001.CR2", "first");
    add_photo_file("day1/IMG_0001.xmp", "<x:xmpmeta>another editor's, copied as it is");
    add_photo_file("day2/IMG_0001.CR2", "second");
    add_photo_file("day2/IMG_0001.CR2.xmp", "<x:xmpmeta>the full-name convention");
    add_photo_file("day3/IMG_0001.CR2", "third, no sidecar");
    // The first photo has a sidecar with its base name, the second one with its full file name.
    // When the second copy becomes IMG_0001 (2).CR2, its sidecar has to follow as IMG_0001
    // (2).CR2.xmp, or the two would no longer match. day3 is selected and in an album, so it goes
    // to Best and not to Selected as well.
    write_project(json::Object{
        {"day1/IMG_0001.CR2", photo("selected")},
        {"day2/IMG_0001.CR2", photo("selected")},
        {"day3/IMG_0001.CR2", photo("selected", {"Best"})},
    });
    start(exports);
    EXPECT_EQ(finished_status().at("status"), "done");
    EXPECT_EQ(files_under(exports), (std::set<std::string>{
                                        "Trip/Selected/IMG_0001.CR2",
                                        "Trip/Selected/IMG_0001.xmp",
                                        "Trip/Selected/IMG_0001 (2).CR2",
                                        "Trip/Selected/IMG_0001 (2).CR2.xmp",
                                        "Trip/Best/IMG_0001.CR2",
                                    }));
    EXPECT_EQ(testing::read_text(exports / "Trip/Selected/IMG_0001.xmp"), "<x:xmpmeta>another editor's, copied as it is");
    EXPECT_EQ(testing::read_text(exports / "Trip/Selected/IMG_0001 (2).CR2.xmp"), "<x:xmpmeta>the full-name convention");

    // With sidecars on, a copy without one gets one written from the project.
    ASSERT_EQ(server->put("/api/settings", json::Object{{"write_sidecars", true}}).status, 200);
    start(exports);
    EXPECT_EQ(finished_status().at("status"), "done");
    // The tags come from the project: the pick label from the status "selected", the subject from
    // the album Best.
    json::Object written = testing::exiftool_tags(exports / "Trip/Best/IMG_0001.xmp");
    EXPECT_EQ(written["XMP-digiKam:PickLabel"], 3);
    EXPECT_EQ(written["XMP-lr:HierarchicalSubject"], testing::parse_plain(R"(["Orvane|Best"])"));
    // The new sidecar belongs beside the copy; the shoot folder has to stay without one.
    EXPECT_FALSE(fs::exists(photos / "day3/IMG_0001.xmp"));
}

// A RAW+JPEG pair has one sidecar, named after either file or after their base name:
// each copy of the pair gets it, named after the copy in the sidecar's convention.
// Namesakes that are not a pair own no base-named sidecar, so their copies get none.
TEST_F(ExportApi, EachFileOfAPairGetsThePairsSidecar) {
    add_photo_file("day1/IMG_0002.CR2", "raw");
    add_photo_file("day1/IMG_0002.JPG", "jpeg");
    add_photo_file("day1/IMG_0002.CR2.xmp", "<x:xmpmeta>named after the raw file");
    add_photo_file("day2/IMG_0003.CR2", "raw");
    add_photo_file("day2/IMG_0003.JPG", "jpeg");
    add_photo_file("day2/IMG_0003.xmp", "<x:xmpmeta>the base name");
    add_photo_file("day3/a.jpg", "a namesake");
    add_photo_file("day3/a.png", "another namesake");
    add_photo_file("day3/a.xmp", "<x:xmpmeta>nobody's");
    // In day1 the sidecar carries the raw file's full name, so the copy of the JPEG gets the same
    // text as IMG_0002.JPG.xmp. In day2 the base name fits both copies, and one IMG_0003.xmp
    // serves the pair. In day3 a .jpg and a .png share a base name, which makes no pair, so a.xmp
    // stays behind.
    write_project(json::Object{
        {"day1/IMG_0002.CR2", photo("selected")},
        {"day1/IMG_0002.JPG", photo("selected")},
        {"day2/IMG_0003.CR2", photo("selected", {"Best"})},
        {"day2/IMG_0003.JPG", photo("selected", {"Best"})},
        {"day3/a.jpg", photo("selected", {"Other"})},
        {"day3/a.png", photo("selected", {"Other"})},
    });
    start(exports);
    EXPECT_EQ(finished_status().at("status"), "done");
    EXPECT_EQ(files_under(exports), (std::set<std::string>{
                                        "Trip/Selected/IMG_0002.CR2",
                                        "Trip/Selected/IMG_0002.CR2.xmp",
                                        "Trip/Selected/IMG_0002.JPG",
                                        "Trip/Selected/IMG_0002.JPG.xmp",
                                        "Trip/Best/IMG_0003.CR2",
                                        "Trip/Best/IMG_0003.JPG",
                                        "Trip/Best/IMG_0003.xmp",
                                        "Trip/Other/a.jpg",
                                        "Trip/Other/a.png",
                                    }));
    for (const char* copy : {"Trip/Selected/IMG_0002.CR2.xmp", "Trip/Selected/IMG_0002.JPG.xmp"})
        EXPECT_EQ(testing::read_text(exports / copy), "<x:xmpmeta>named after the raw file") << copy;
    EXPECT_EQ(testing::read_text(exports / "Trip/Best/IMG_0003.xmp"), "<x:xmpmeta>the base name");
}

TEST_F(ExportApi, APhotoNamingOneFolderTwiceIsCopiedOnceThere) {
    add_photo_file("day1/IMG_0001.JPG", "named twice");
    add_photo_file("day2/IMG_0001.JPG", "a namesake");
    // A photo claims one name in a folder, however often that folder is listed. Were each mention
    // a claim, the second "Best" would find IMG_0001.JPG taken and add IMG_0001 (2).JPG with the
    // same photo.
    write_project(json::Object{
        {"day1/IMG_0001.JPG", photo("selected", {"Best", "Best", "best"})},
        {"day2/IMG_0001.JPG", photo("selected", {"best"})},
    });
    start(exports);
    EXPECT_EQ(finished_status().at("status"), "done");
    // "Best" and "best" are two folders here and one where names ignore case: either way
    // the first photo has one name in it, and only its namesake takes a suffix.
    EXPECT_EQ(files_under(exports), (std::set<std::string>{"Trip/Best/IMG_0001.JPG", "Trip/best/IMG_0001.JPG",
                                                           "Trip/best/IMG_0001 (2).JPG"}));
    EXPECT_EQ(testing::read_text(exports / "Trip" / "best" / "IMG_0001.JPG"), "named twice");
}

TEST_F(ExportApi, NothingToExportIsDoneAtOnceWithoutFolders) {
    add_photo_file("IMG_0001.JPG", "pending");
    write_project(json::Object{{"IMG_0001.JPG", photo("pending")}});
    start(exports / "target");
    // Compared as text, which pins the order of the fields too. A total of 0 gives a percentage of
    // 0, even though the status is "done".
    EXPECT_EQ(json::to_compact_text(finished_status()),
              R"({"copied":0,"current":0,"total":0,"status":"done","percentage":0,"failed":0,"failures":[]})");
    EXPECT_FALSE(fs::exists(exports / "target"));
}

TEST_F(ExportApi, ExportRootFollowsTheProjectName) {
    add_photo_file("IMG_0001.JPG", "x");
    write_project(json::Object{{"IMG_0001.JPG", photo("selected")}}, std::nullopt);
    start(exports);
    EXPECT_EQ(finished_status().at("status"), "done");
    EXPECT_EQ(files_under(exports), (std::set<std::string>{"Exported_Project/Selected/IMG_0001.JPG"}));

    // files_under would otherwise still list the copy from the first export.
    fs::remove_all(exports / "Exported_Project");
    write_project(json::Object{{"IMG_0001.JPG", photo("selected")}}, "");
    start(exports);
    EXPECT_EQ(finished_status().at("status"), "done");
    EXPECT_EQ(files_under(exports), (std::set<std::string>{"Selected/IMG_0001.JPG"}));
}

TEST_F(ExportApi, CancellationStopsBetweenPhotos) {
    // Enough photos that the cancel request arrives while the export is still at work; the check
    // below that copied stays under this number depends on it.
    constexpr int PHOTOS = 2000;
    json::Object photos_map;
    for (int i = 0; i < PHOTOS; ++i) {
        std::string name = "IMG_" + std::to_string(10000 + i) + ".JPG";
        add_photo_file(name, std::string(1024, 'x'));
        photos_map[name] = photo("pending", {"Album"});
    }
    write_project(std::move(photos_map));
    start(exports);
    while (status(photos.string()).at("copied").as_int64() < 1) std::this_thread::yield();
    // Sent only after the loop above has seen a first copy, so the run is under way and at least
    // one photo is done.
    auto cancel = server->post("/api/projects/export/cancel", json::Object{{"project_dir", photos.string()}});
    EXPECT_EQ(cancel.body, R"({"status":"success","message":"Export cancellation requested."})");

    json::Object final_status = finished_status();
    EXPECT_EQ(final_status.at("status"), "cancelled");
    std::int64_t copied = final_status.at("copied").as_int64();
    EXPECT_GE(copied, 1);
    EXPECT_LT(copied, PHOTOS);
    // The photo in hand was finished, no later one was started, and nothing is half written.
    EXPECT_EQ(static_cast<std::int64_t>(files_under(exports).size()), copied);
    // The flag stays in the record after the run has ended, behind the export's own fields.
    EXPECT_EQ(keys_of(analysis_status(photos.string())).back(), "cancel_requested");
}

TEST_F(ExportApi, StatusOfAProjectWithoutExportIsIdle) {
    // Two views of a project without a record: the export status fills in its fields with zeros,
    // while the analysis status has no export key at all.
    EXPECT_EQ(server->get(with_query("/api/projects/export/status", "project_dir", photos.string())).body,
              R"({"copied":0,"current":0,"total":0,"status":"idle","percentage":0,"failed":0,"failures":[]})");
    EXPECT_EQ(server->get(with_query("/api/analysis/status", "project_dir", photos.string())).body,
              R"({"audit":"idle","cluster":"idle"})");
}

TEST_F(ExportApi, PercentageRoundsHalvesToEven) {
    struct Case {
        int copied, total, percentage;
    };
    // Halves go to the even neighbour: 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38, 5
    // of 8 is 62.5 and gives 62. Near the ends 0.5 gives 0 and 99.5 gives 100. A total of 0 gives
    // 0 instead of a division by zero.
    for (Case c : {Case{1, 8, 12}, Case{3, 8, 38}, Case{5, 8, 62}, Case{1, 200, 0}, Case{199, 200, 100},
                   Case{1, 3, 33}, Case{2, 3, 67}, Case{0, 0, 0}, Case{7, 7, 100}}) {
        // Puts the numbers into the server's own registry, so no export has to run. The key has to
        // be the normalised one, or the status would not find the record. The record has no failed
        // field, and the percentage must come out without it.
        replace_progress(normalised_project_key(photos.string()),
                         json::Object{{"export", "running"}, {"copied", c.copied}, {"total", c.total}});
        EXPECT_EQ(status(photos.string()).at("percentage"), c.percentage) << c.copied << " of " << c.total;
    }
}

TEST_F(ExportApi, CancelWithoutARecordChangesNothingAndAfterTheEndStaysCancelling) {
    auto answer = server->post("/api/projects/export/cancel", json::Object{{"project_dir", photos.string()}});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"status":"success","message":"Export cancellation requested."})");
    // The request is answered as a success but must not create a record, or the project would no
    // longer read as one without an export.
    EXPECT_FALSE(copy_progress(normalised_project_key(photos.string())));

    write_project(json::Object{});
    start(exports);
    EXPECT_EQ(finished_status().at("status"), "done");
    // Nothing is running any more that could act on the flag, yet the status changes from "done"
    // to "cancelling".
    server->post("/api/projects/export/cancel", json::Object{{"project_dir", photos.string()}});
    EXPECT_EQ(status(photos.string()).at("status"), "cancelling");
    EXPECT_EQ(keys_of(analysis_status(photos.string())),
              (std::vector<std::string>{"export", "copied", "total", "audit", "cluster", "audit_current",
                                        "audit_total", "failed", "failures", "cancel_requested"}));
}

TEST_F(ExportApi, OneRecordForEveryWayOfWritingTheFolder) {
    write_project(json::Object{});
    start(exports);
    EXPECT_EQ(finished_status().at("status"), "done");
    std::string upper = photos.string();
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Upper case and a trailing slash have to lead to the record made under the first spelling; a
    // key of their own would answer "idle".
    EXPECT_EQ(status(upper + "/").at("status"), "done");
    EXPECT_EQ(analysis_status(upper).at("export"), "done");
}

TEST_F(ExportApi, AFailedExportEndsInErrorAndKeepsWhatItCopied) {
    add_photo_file("a/IMG_0001.JPG", "copied before the failure");
    add_photo_file("b/IMG_0002.JPG", "cannot be copied");
    add_photo_file("c/IMG_0003.JPG", "never reached");
    write_project(json::Object{
        {"a/IMG_0001.JPG", photo("selected", {"Good"})},
        {"b/IMG_0002.JPG", photo("selected", {"Blocked"})},
        {"c/IMG_0003.JPG", photo("selected", {"Good"})},
    });
    // A plain file in place of the album folder stops that folder from being made for the second
    // photo. This ends the whole run with "error", unlike a photo that cannot be read, which is
    // listed among the failures while the run goes on.
    testing::write_text(exports / "Trip" / "Blocked", "a file where the album folder belongs");

    start(exports);
    json::Object final_status = finished_status();
    EXPECT_EQ(final_status.at("status"), "error");
    // c/IMG_0003.JPG would go to Good, a folder that works, but it comes after the failure and is
    // not copied. The total still names all 3 photos.
    EXPECT_EQ(final_status.at("copied"), 1);
    EXPECT_EQ(final_status.at("total"), 3);
    EXPECT_EQ(files_under(exports), (std::set<std::string>{"Trip/Blocked", "Trip/Good/IMG_0001.JPG"}));
}

// Photos that cannot be copied (their folder deleted, the file deleted, the file unreadable)
// are named with their reasons and never counted as copied; every photo that can be copied
// is, also after them.
TEST_F(ExportApi, PhotosThatCannotBeReadAreNamedAndTheOthersCopied) {
    // A process that may read any file, such as one run by root, would open the photo of mode 0000
    // and not get "Permission denied". In that case the test runs itself again without the
    // capability and judges by the exit code of that second run, so nothing below is done here.
    if (testing::reads_any_file()) {
        std::optional<int> rerun = testing::rerun_without_read_capability();
        if (!rerun) GTEST_SKIP() << "setpriv cannot start; unreadable files are readable to this process";
        EXPECT_EQ(*rerun, 0) << "the test failed when run without the capability to read any file";
        return;
    }
    add_photo_file("card/IMG_0001.JPG", "the card was unplugged");
    add_photo_file("here/IMG_0002.JPG", "first readable");
    add_photo_file("here/IMG_0003.JPG", "deleted");
    add_photo_file("here/IMG_0004.JPG", "locked", 0000);
    add_photo_file("here/IMG_0005.JPG", "readable after the failures");
    write_project(json::Object{
        {"card/IMG_0001.JPG", photo("selected")},
        {"here/IMG_0002.JPG", photo("selected")},
        {"here/IMG_0003.JPG", photo("selected", {"Family"})},
        {"here/IMG_0004.JPG", photo("selected", {"Family"})},
        {"here/IMG_0005.JPG", photo("pending", {"Family"})},
    });
    // Deleted only after the document was written, so the project still lists both photos.
    fs::remove_all(photos / "card");
    fs::remove(photos / "here" / "IMG_0003.JPG");

    start(exports);
    json::Object final_status = finished_status();
    EXPECT_EQ(final_status.at("status"), "incomplete");
    EXPECT_EQ(final_status.at("copied"), 2);
    EXPECT_EQ(final_status.at("failed"), 3);
    EXPECT_EQ(final_status.at("total"), 5);
    EXPECT_EQ(final_status.at("percentage"), 100);
    const json::Array& failures = final_status.at("failures").as_array();
    ASSERT_EQ(failures.size(), 3u);
    struct Expected {
        std::string path;
        std::string reason_part;
    };
    const std::vector<Expected> expected = {
        {"card/IMG_0001.JPG", "is gone"},
        {"here/IMG_0003.JPG", "The file is gone from its folder."},
        {"here/IMG_0004.JPG", "Permission denied"},
    };
    // The failures are expected in document order, so one index serves both lists. The size
    // asserted above keeps it in range.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const json::Object& failure = failures[i].as_object();
        EXPECT_EQ(failure.at("path").as_string(), expected[i].path);
        EXPECT_NE(std::string(failure.at("reason").as_string()).find(expected[i].reason_part), std::string::npos)
            << failure.at("reason");
    }
    EXPECT_EQ(files_under(exports), (std::set<std::string>{"Trip/Selected/IMG_0002.JPG", "Trip/Family/IMG_0005.JPG"}));
    EXPECT_EQ(testing::read_text(exports / "Trip/Family/IMG_0005.JPG"), "readable after the failures");
    EXPECT_FALSE(fs::exists(photos / "card")) << "the export re-created a folder of the shoot";
}

TEST_F(ExportApi, UnusableDocumentsAndTargetsEndInError) {
    add_photo_file("IMG_0001.JPG", "x");
    fs::path file = testing::project_file_of(photos.string());
    testing::write_text(exports / "occupied", "a file where the export folder belongs");
    struct Case {
        std::string document;  // empty: no project file at all
        fs::path target;
    };
    const std::string one_photo =
        R"({"project_name": "Trip", "photos": {"IMG_0001.JPG": {"status": "selected"}}})";
    // In turn: no project file, one with only white space, text that is not JSON, an array, a
    // target that is a file, a project name that climbs out of the target, and an album that is an
    // absolute path.
    const std::vector<Case> cases = {
        {"", exports},
        {"  \n ", exports},
        {"{not json", exports},
        {"[1, 2]", exports},
        {one_photo, exports / "occupied"},
        {R"({"project_name": "../escaped", "photos": {"IMG_0001.JPG": {"status": "selected"}}})",
         exports / "in"},
        {R"({"photos": {"IMG_0001.JPG": {"albums": ["/tmp/elsewhere"]}}})", exports},
    };
    for (const Case& c : cases) {
        // Clears the document of the round before; fs::remove returns false and does not throw
        // when there is none, as in the first round.
        fs::remove(file);
        if (!c.document.empty()) testing::write_text(file, c.document);
        auto answer = start(c.target);
        EXPECT_EQ(answer.status, 200) << c.document;
        EXPECT_EQ(finished_status().at("status"), "error") << c.document;
    }
    // The name "../escaped" is tried with the target exports/in, so it would land in
    // exports/escaped, where this check would find it.
    EXPECT_EQ(files_under(exports), (std::set<std::string>{"occupied"}));
    // Joining an absolute path to an fs::path discards the left side, so an album of this name,
    // joined as it is, would be written outside the export folder.
    EXPECT_FALSE(fs::exists("/tmp/elsewhere"));
}

TEST_F(ExportApi, IgnoredPhotosInAlbumsAreLeftOutOnlyWhenAsked) {
    add_photo_file("IMG_0001.JPG", "selected");
    add_photo_file("IMG_0002.JPG", "ignored, in an album");
    add_photo_file("IMG_0003.JPG", "pending, in an album");
    write_project(json::Object{
        {"IMG_0001.JPG", photo("selected")},
        {"IMG_0002.JPG", photo("ignored", {"Family"})},
        {"IMG_0003.JPG", photo("pending", {"Family"})},
    });
    const std::set<std::string> everything{"Trip/Selected/IMG_0001.JPG", "Trip/Family/IMG_0002.JPG",
                                           "Trip/Family/IMG_0003.JPG"};
    const std::set<std::string> without_ignored{"Trip/Selected/IMG_0001.JPG", "Trip/Family/IMG_0003.JPG"};
    struct Case {
        std::optional<json::Value> include_ignored;  // absent: the field is not sent
        std::set<std::string> files;
    };
    // A missing field and null both mean the same as true, so a request that does not mention
    // ignored photos still exports those in albums.
    const std::vector<Case> cases = {
        {std::nullopt, everything},
        {json::Value(nullptr), everything},
        {json::Value(true), everything},
        {json::Value(false), without_ignored},
    };
    for (const Case& c : cases) {
        // Files of the round before must go: IMG_0002.JPG from an earlier round would fail the
        // last case, which leaves it out.
        fs::remove_all(exports);
        json::Object body{{"project_dir", photos.string()}, {"export_dir", exports.string()}};
        if (c.include_ignored) body["include_ignored"] = *c.include_ignored;
        ASSERT_EQ(server->post("/api/projects/export", body).status, 200);
        json::Object final_status = finished_status();
        // Each photo here goes to one folder, so the number of files is also the number of photos.
        // An ignored photo that is left out must leave the total as well, 2 instead of 3.
        EXPECT_EQ(final_status.at("total"), static_cast<std::int64_t>(c.files.size()));
        EXPECT_EQ(final_status.at("status"), "done");
        EXPECT_EQ(files_under(exports), c.files);
    }
    json::Object body{{"project_dir", photos.string()}, {"export_dir", exports.string()}, {"include_ignored", "x"}};
    EXPECT_EQ(server->post("/api/projects/export", body).status, 422);
}

TEST_F(ExportApi, RefusesToExportIntoTheShootFolder) {
    add_photo_file("IMG_0001.JPG", "x");
    // The project is named after its folder, so its parent as the export folder puts the
    // copies straight into the shoot.
    write_project(json::Object{{"IMG_0001.JPG", photo("selected")}}, photos.filename().string());
    struct Case {
        fs::path target;
        bool refused;
    };
    // What counts is the folder a path leads to and not its text. sub/../deeper still lies inside
    // the shoot. The parent is refused because the parent plus the project name is the shoot
    // itself. The path ending in -exports begins with the same characters as the shoot but is its
    // sibling, so a plain prefix comparison of the text would wrongly refuse it.
    const std::vector<Case> cases = {
        {photos, true},
        {photos / "exports", true},
        {fs::path(photos.string() + "/"), true},
        {photos / "sub" / ".." / "deeper", true},
        {photos.parent_path(), true},
        {fs::path(photos.string() + "-exports"), false},
        {exports, false},
    };
    for (const Case& c : cases) {
        auto answer = start(c.target);
        if (c.refused) {
            EXPECT_EQ(answer.status, 400) << c.target;
            EXPECT_NE(answer.json().at("detail").as_string().find("Choose a folder outside the shoot folder."),
                      std::string::npos)
                << answer.body;
        } else {
            EXPECT_EQ(answer.status, 200) << c.target;
            EXPECT_EQ(finished_status().at("status"), "done") << c.target;
        }
    }
    EXPECT_EQ(files_under(photos), (std::set<std::string>{"IMG_0001.JPG"}));
    EXPECT_EQ(status(photos.string()).at("status"), "done") << "a refused start leaves the record alone";
}

TEST_F(ExportApi, StartRecordAndValidation) {
    add_photo_file("IMG_0001.JPG", "x");
    write_project(
        json::Object{{"IMG_0001.JPG", photo("selected")}, {"IMG_0002.JPG", photo("ignored", {"A"})}});
    // A cancel request left from earlier must not carry over, or the new export could stop because
    // of it.
    replace_progress(normalised_project_key(photos.string()),
                     json::Object{{"audit", "done"}, {"cancel_requested", true}});
    // Whatever the record held before is replaced by the export's nine fields.
    start(exports);
    // Read without waiting for the end, so the new record has to be in place when start answers.
    // Tests that export several times depend on this, since finished_status could otherwise read
    // the result of the run before.
    json::Object record = analysis_status(photos.string());
    EXPECT_EQ(keys_of(record), (std::vector<std::string>{"export", "copied", "total", "audit", "cluster",
                                                         "audit_current", "audit_total", "failed", "failures"}));
    // IMG_0002.JPG has no file, but the total counts what the document asks for.
    EXPECT_EQ(record.at("total"), 2);
    EXPECT_EQ(record.at("audit"), "idle");
    // Lets the background export end before the remaining checks and the teardown of the fixture.
    finished_status();

    EXPECT_EQ(server->post("/api/projects/export", json::Object{{"project_dir", photos.string()}}).status,
              422);
    EXPECT_EQ(server->post("/api/projects/export/cancel", json::Object{{"project_dir", 5}}).status, 422);
    EXPECT_EQ(server->get("/api/projects/export/status").status, 422);
    EXPECT_EQ(server->get("/api/analysis/status").status, 422);
}

}  // namespace
}  // namespace orvane
