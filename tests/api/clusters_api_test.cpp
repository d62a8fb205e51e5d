// GET /api/analysis/clusters and /api/analysis/clusters/all over the real application.
#include "support/burst_fixtures.hpp"
#include "support/exif_tags.hpp"
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::place_burst_photo;
using testing::with_query;

// Each test puts real pictures with chosen file and camera times into a shoot folder, stores a
// project document that lists them and reads the grouping back over HTTP. Files and document are
// separate inputs: a key can be listed without its file, and the order of the keys shows in the
// answers. SetUp stores no document, so a test that wants more than a 404 writes one first.
class ClustersApi : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_appdata();
        folder_ = testing::make_folder("Shoot");
        server_ = testing::start_orvane();
    }

    void write_document(const json::Value& document) {
        testing::store_document(folder_.string(), document);
    }
    void write_photos(const json::Object& photos) {
        write_document(json::Object{
            {"project_name", "Shoot"}, {"source_directory", folder_.string()}, {"photos", photos}});
    }

    testing::Answer clusters(const std::string& project_dir) {
        return server_->get(with_query("/api/analysis/clusters", "project_dir", project_dir));
    }
    // The bursts on the given clock ("file" or "camera").
    json::Value bursts_by(const std::string& time_source) {
        testing::Answer answer = server_->get(with_query("/api/analysis/clusters", "project_dir", folder_.string()) +
                                              "&time_source=" + time_source);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that has one to return.
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json();
    }
    // A frame placed with its file time and then given the camera's tags.
    void place_shot(const char* fixture, const char* key, long long file_seconds, const std::string& camera_time,
                    const std::string& sub_seconds, const std::string& model) {
        // The picture has to exist before tags can be written into it. Tests on the file clock
        // also count on the tag writing leaving the file time alone: were it moved to the present,
        // frames placed 60 seconds apart would look like one burst.
        place_burst_photo(fixture, folder_ / key, file_seconds);
        testing::write_exif_tags(folder_ / key, testing::shot_tags(camera_time, sub_seconds, model));
    }
    testing::Answer all_clusters(const std::string& project_dir) {
        return server_->get(with_query("/api/analysis/clusters/all", "project_dir", project_dir));
    }

    fs::path folder_;
    std::unique_ptr<testing::TestServer> server_;
};

json::Value single(const char* key) {
    return json::Object{{"paths", json::Array{key}}, {"is_burst", false}};
}

TEST_F(ClustersApi, AnswersBurstGroupsAndEveryPhotoOnce) {
    // In the document: two frames of a burst out of order, a different scene within the same
    // seconds, a file that is gone, and a frame of the burst shot a minute later.
    place_burst_photo("rubberwhale_2.jpg", folder_ / "whale_b.jpg", 1);
    place_burst_photo("fruits.jpg", folder_ / "fruits.jpg", 2);
    place_burst_photo("rubberwhale_1.jpg", folder_ / "whale_a.jpg", 0);
    // Reuses the picture of whale_a.jpg, so likeness alone would join the two; the 60 seconds
    // between them keep this one single.
    place_burst_photo("rubberwhale_1.jpg", folder_ / "day2/whale_c.jpg", 60);
    json::Object photos;
    // whale_b.jpg is listed before whale_a.jpg although it was shot a second later. The burst is
    // expected in time order, so an answer that followed the document would fail.
    for (const char* key : {"whale_b.jpg", "fruits.jpg", "gone.jpg", "whale_a.jpg", "day2/whale_c.jpg"})
        photos[key] = json::Object{{"status", "pending"}};
    write_photos(photos);

    testing::Answer bursts = clusters(folder_.string());
    ASSERT_EQ(bursts.status, 200) << bursts.body;
    EXPECT_EQ(bursts.json(), (json::Array{json::Array{"whale_a.jpg", "whale_b.jpg"}}));

    testing::Answer all = all_clusters(folder_.string());
    ASSERT_EQ(all.status, 200) << all.body;
    // The singles follow in document order, and a photo whose file is gone still gets its group.
    json::Value expected =
        json::Array{json::Object{{"paths", json::Array{"whale_a.jpg", "whale_b.jpg"}}, {"is_burst", true}},
                    single("fruits.jpg"), single("gone.jpg"), single("day2/whale_c.jpg")};
    json::Value groups = all.json();
    EXPECT_EQ(groups, expected);
    EXPECT_EQ(testing::keys_of(groups.at(0)), (std::vector<std::string>{"paths", "is_burst"}));

    std::map<std::string, int> listed;
    for (const json::Value& group : groups.as_array())
        for (const json::Value& path : group.at("paths").as_array()) ++listed[std::string(path.as_string())];
    // Five keys must give five different paths, 2 in the burst and 3 singles. The size catches a
    // lost photo, the count of 1 for each path catches one listed twice.
    EXPECT_EQ(listed.size(), photos.size());
    EXPECT_TRUE(std::all_of(listed.begin(), listed.end(), [](auto& entry) { return entry.second == 1; }));
}

TEST_F(ClustersApi, ProjectsWithoutPhotosAnswerEmptyLists) {
    // First a document with no photos key at all, then one whose photos object is empty.
    write_document(json::Object{{"project_name", "Shoot"}});
    EXPECT_EQ(clusters(folder_.string()).body, "[]");
    EXPECT_EQ(all_clusters(folder_.string()).body, "[]");
    write_photos(json::Object{});
    EXPECT_EQ(clusters(folder_.string()).body, "[]");
    EXPECT_EQ(all_clusters(folder_.string()).body, "[]");
}

TEST_F(ClustersApi, PhotosWhoseFilesAreMissingAreAllSingles) {
    // b.jpg is listed before a.jpg so that the expected answer tells document order from sorted
    // order.
    write_photos(json::Object{{"b.jpg", json::Object{}}, {"a.jpg", json::Object{}}});
    EXPECT_EQ(clusters(folder_.string()).json(), json::Array{});
    EXPECT_EQ(all_clusters(folder_.string()).json(), (json::Array{single("b.jpg"), single("a.jpg")}));
}

TEST_F(ClustersApi, BackslashesFindTheSameProject) {
    place_burst_photo("rubberwhale_1.jpg", folder_ / "a.jpg", 0);
    place_burst_photo("rubberwhale_2.jpg", folder_ / "b.jpg", 3);
    write_photos(json::Object{{"a.jpg", json::Object{}}, {"b.jpg", json::Object{}}});
    std::string backslashed = folder_.string();
    // On a POSIX system a backslash is an ordinary character in a file name, so as it stands this
    // string does not name the shoot folder. The project is found only if the separators are
    // turned back before the lookup.
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    testing::Answer answer = clusters(backslashed);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.json(), (json::Array{json::Array{"a.jpg", "b.jpg"}}));
}

TEST_F(ClustersApi, CameraTimeKeepsTwoBodiesApart) {
    // Both cameras' cards copied at once: one file time for all, frames of both bodies.
    place_shot("leuven_x00.jpg", "a1.jpg", 0, "2024:06:01 10:00:00", "25", "Body A");
    // On the camera clock the frames lie 0.25, 0.50 and 1.00 seconds past 10:00:00, so the frame
    // of body B falls between the two of body A. Time alone would join all three; the model in the
    // tags separates them.
    place_shot("leuven_x12.jpg", "b1.jpg", 0, "2024:06:01 10:00:00", "50", "Body B");
    place_shot("leuven_x16.jpg", "a2.jpg", 0, "2024:06:01 10:00:01", "00", "Body A");
    write_photos(json::Object{{"a1.jpg", json::Object{}}, {"b1.jpg", json::Object{}}, {"a2.jpg", json::Object{}}});

    // With equal file times the frames keep their document order; sorting by name would give a1,
    // a2, b1.
    EXPECT_EQ(bursts_by("file"), (json::Array{json::Array{"a1.jpg", "b1.jpg", "a2.jpg"}}));
    EXPECT_EQ(clusters(folder_.string()).json(), bursts_by("camera"));  // no parameter: the camera clock
    EXPECT_EQ(bursts_by("camera"), (json::Array{json::Array{"a1.jpg", "a2.jpg"}}));
    EXPECT_EQ(server_->get(with_query("/api/analysis/clusters", "project_dir", folder_.string()) +
                           "&time_source=exif").status, 422);
}

TEST_F(ClustersApi, CameraTimeKeepsABurstTogetherAcrossACopyThatChangedFileTimes) {
    // The copy gave the frames file times a minute apart and out of order; the camera's
    // fractions of a second tell the order within one second. The RAW file beside the
    // first frame goes with it.
    place_shot("leuven_x12.jpg", "DSC_0002.jpg", 0, "2024:06:01 12:00:00", "75", "Body A");
    place_shot("leuven_x00.jpg", "DSC_0001.jpg", 60, "2024:06:01 12:00:00", "25", "Body A");
    place_shot("leuven_x16.jpg", "DSC_0003.jpg", 120, "2024:06:01 12:00:01", "50", "Body A");
    // Another picture, without camera tags and with a file time of 300 against 60 for its JPEG.
    // Neither likeness nor time would bring it into the burst, only the name it shares with
    // DSC_0001.jpg.
    place_burst_photo("fruits.jpg", folder_ / "DSC_0001.ARW", 300);
    write_photos(json::Object{{"DSC_0001.ARW", json::Object{}},
                              {"DSC_0001.jpg", json::Object{}},
                              {"DSC_0002.jpg", json::Object{}},
                              {"DSC_0003.jpg", json::Object{}}});

    // The frames lie 60 seconds apart on this clock, and the RAW and JPEG of DSC_0001 do not make
    // a burst on their own.
    EXPECT_EQ(bursts_by("file"), json::Array{});
    EXPECT_EQ(bursts_by("camera"),
              (json::Array{json::Array{"DSC_0001.jpg", "DSC_0001.ARW", "DSC_0002.jpg", "DSC_0003.jpg"}}));
}

// A card copied without its times: the files' times lie seconds apart in no order, while the
// cameras' times keep a ceremony and a reception four and a half hours apart. Asked for no
// clock, the grouping reads the cameras'; a photo without a capture time falls back to its
// file's time.
TEST_F(ClustersApi, TheCameraClockIsTheDefaultAndPhotosWithoutOneUseTheirFileTime) {
    place_shot("leuven_x00.jpg", "ceremony_1.jpg", 2, "2024:06:01 14:00:00", "00", "Body A");
    place_shot("leuven_x12.jpg", "reception_1.jpg", 0, "2024:06:01 18:30:00", "00", "Body A");
    place_shot("leuven_x16.jpg", "ceremony_2.jpg", 3, "2024:06:01 14:00:02", "00", "Body A");
    // By file time the order is reception_1, untimed_1, ceremony_1, ceremony_2, untimed_2, at 0 to
    // 4 seconds. The untimed frames are given no camera tags, so they stay at 1 and 4, close
    // enough for a burst.
    place_burst_photo("rubberwhale_1.jpg", folder_ / "untimed_1.jpg", 1);
    place_burst_photo("rubberwhale_2.jpg", folder_ / "untimed_2.jpg", 4);
    write_photos(json::Object{{"ceremony_1.jpg", json::Object{}},
                              {"reception_1.jpg", json::Object{}},
                              {"ceremony_2.jpg", json::Object{}},
                              {"untimed_1.jpg", json::Object{}},
                              {"untimed_2.jpg", json::Object{}}});

    // The untimed burst comes first although its photos are last in the document, so bursts are
    // not listed in document order. reception_1.jpg has no neighbour on the camera clock and is
    // left out.
    json::Array expected{json::Array{"untimed_1.jpg", "untimed_2.jpg"}, json::Array{"ceremony_1.jpg", "ceremony_2.jpg"}};
    EXPECT_EQ(clusters(folder_.string()).json(), expected);
    EXPECT_EQ(bursts_by("camera"), expected);
    // The file clock, still a choice, joins the reception to the ceremony.
    json::Array by_file = bursts_by("file").as_array();
    ASSERT_FALSE(by_file.empty());
    bool joined = false;
    // Asks only that reception_1.jpg is in some burst, so the test does not depend on the exact
    // grouping by file time.
    for (const json::Value& burst : by_file) {
        const json::Array& members = burst.as_array();
        joined |= std::find(members.begin(), members.end(), json::Value("reception_1.jpg")) != members.end();
    }
    EXPECT_TRUE(joined) << by_file;
}

TEST_F(ClustersApi, AnswersNotFoundWithoutAProjectAndValidatesTheQuery) {
    for (std::string route : {"/api/analysis/clusters", "/api/analysis/clusters/all"}) {
        testing::Answer missing = server_->get(with_query(route, "project_dir", folder_.string()));
        EXPECT_EQ(missing.status, 404);
        EXPECT_EQ(missing.json(), (json::Object{{"detail", "Project configuration file not found."}}));
        EXPECT_EQ(server_->get(route).status, 422);
    }
}

TEST_F(ClustersApi, UnreadableDocumentsAnswerServerFailures) {
    struct Case {
        std::string document;
        std::string detail_start;
    };
    // In turn: JSON that breaks off, an array where an object belongs, photos as an array, and a
    // key with a byte that is not valid UTF-8. The hex escape ends at the dot, since a dot is no
    // hex digit.
    const Case cases[] = {
        {"{\"photos\": ", "Failed to calculate"},
        {"[1, 2]", "Failed to calculate"},
        {"{\"photos\": [\"a.jpg\"]}", "Failed to calculate"},
        {"{\"photos\": {\"\xff.jpg\": {}}}", "Failed to calculate"},
    };
    for (const Case& c : cases) {
        testing::write_text(testing::project_file_of(folder_.string()), c.document);
        ::testing::internal::CaptureStdout();
        testing::Answer bursts = clusters(folder_.string());
        testing::Answer all = all_clusters(folder_.string());
        // The capture ends before the first ASSERT, because a failing ASSERT leaves the test at
        // once and stdout would stay captured.
        std::string console = ::testing::internal::GetCapturedStdout();

        ASSERT_EQ(bursts.status, 500) << c.document;
        ASSERT_EQ(all.status, 500) << c.document;
        std::string bursts_detail(bursts.json().at("detail").as_string());
        std::string all_detail(all.json().at("detail").as_string());
        // rfind with position 0 looks only at the start of the text, so this is a starts-with
        // check. It has to be an ASSERT, because the reason is cut out below by the length of this
        // prefix.
        ASSERT_EQ(bursts_detail.rfind("Failed to calculate clusters: ", 0), 0u) << bursts_detail;
        ASSERT_EQ(all_detail.rfind("Failed to calculate all clusters: ", 0), 0u) << all_detail;
        std::string reason = bursts_detail.substr(std::string("Failed to calculate clusters: ").size());
        EXPECT_FALSE(reason.empty());
        // The reason comes from the first route's answer and must stand in both console lines, so
        // both routes have to report the same cause.
        EXPECT_NE(console.find("Error reading project for clustering: " + reason + "\n"), std::string::npos)
            << console;
        EXPECT_NE(console.find("Error reading project for all-photo clusters: " + reason + "\n"),
                  std::string::npos)
            << console;
    }
}

}  // namespace
}  // namespace orvane
