// A clock offset per camera body over the real application: set and taken away through
// POST /api/projects/clock-offset, kept by a whole save, and laid on the capture times the
// photo facts answer, the order of the camera-time bursts and the export's capture-time names.
#include "support/burst_fixtures.hpp"
#include "support/exif_tags.hpp"
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::with_query;

using Groups = testing::BurstGroups;

// Body B's clock runs one hour and five seconds behind body A's.
constexpr double B_BEHIND = 3605.0;

// Two bodies of the same make and model differ only in serial number, and one has a slow clock.
// Tests set an offset through set_offset() and then look at where it shows: burst order, photo
// facts, exported names and the stored document. The files keep their recorded times throughout.
class ClockOffsetsApi : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_appdata();
        shoot_ = testing::make_folder("Wedding");
        exports_ = testing::make_folder("exports");
        // Body A at 10:00:05, body B at what its clock calls 09:00:10 (10:00:15 in truth),
        // each a burst of two frames; and a photo with no camera time at all.
        place("rubberwhale_1.jpg", "a1.jpg", "2024:05:01 10:00:05", "A7", "111");
        place("rubberwhale_2.jpg", "a2.jpg", "2024:05:01 10:00:06", "A7", "111");
        // With the offset, 09:00:10 plus 1:00:05 gives 10:00:15, nine seconds after a2, so B's
        // burst moves from before A's to after it.
        place("leuven_x00.jpg", "b1.jpg", "2024:05:01 09:00:10", "A7", "222");
        place("leuven_x12.jpg", "b2.jpg", "2024:05:01 09:00:11", "A7", "222");
        // Gets no tags from place(), so it has no body for an offset to match.
        testing::place_burst_photo("fruits.jpg", shoot_ / "plain.jpg", 500);
        server_ = testing::start_orvane();
        auto created = server_->post("/api/projects",
                                     json::Object{{"project_name", "W"}, {"source_directory", shoot_.string()}});
        ASSERT_EQ(created.status, 200) << created.body;
    }

    // The photo must be in place before its tags can be written. All four pass the same 0, so
    // their order comes from the tags alone.
    void place(const char* fixture, const char* key, const std::string& time, const std::string& model,
               const std::string& serial) {
        testing::place_burst_photo(fixture, shoot_ / key, 0);
        testing::write_exif_tags(shoot_ / key, testing::shot_tags(time, "", model, serial));
    }

    // Seconds is a JSON value, not a double, so that a test can also send null to take the offset
    // away.
    testing::Answer set_offset(const std::string& serial, json::Value seconds) {
        return server_->post("/api/projects/clock-offset",
                             json::Object{{"project_dir", shoot_.string()}, {"make", "Orvane Test Cameras"},
                                          {"model", "A7"}, {"serial", serial}, {"seconds", std::move(seconds)}});
    }

    // The order of the groups matters to the tests as much as their members, since an offset shows
    // as bursts changing places.
    Groups bursts() { return testing::burst_groups(*server_, shoot_.string()); }

    // Asks the server afresh on each call, so the answer reflects the offset in force at that
    // moment.
    json::Value facts_of(const char* key) {
        auto answer = server_->get(with_query("/api/photos/metadata", "project_dir", shoot_.string()));
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json().at("photos").at(key);
    }

    std::set<std::string> exported_names(bool capture_time_names) {
        // Clears the last export first; otherwise a second call in one test would also list the
        // names of the first.
        fs::remove_all(exports_);
        auto started = server_->post("/api/projects/export",
                                     json::Object{{"project_dir", shoot_.string()}, {"export_dir", exports_.string()},
                                                  {"capture_time_names", capture_time_names}});
        EXPECT_EQ(started.status, 200) << started.body;
        // The export runs on after the request is answered, so the folder is read only once its
        // record says done.
        json::Object done = testing::record_when_done(*server_, "/api/projects/export/status", shoot_.string(), "status");
        EXPECT_EQ(done.at("status"), "done");
        std::set<std::string> names;
        // The folder is named after the project, "W". A set makes the result independent of the
        // order in which the directory is listed.
        for (const auto& entry : fs::directory_iterator(exports_ / "W" / "Selected"))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path shoot_;
    fs::path exports_;
    std::unique_ptr<testing::TestServer> server_;
};

TEST_F(ClockOffsetsApi, AnOffsetMovesABodysPhotosOnTheTimelineAndBackWhenTakenAway) {
    // On the clocks as recorded, B's burst looks an hour older than A's.
    EXPECT_EQ(bursts(), (Groups{{"b1.jpg", "b2.jpg"}, {"a1.jpg", "a2.jpg"}}));
    // Kept as the fixed reference for the checks below, each of which compares with the recorded
    // time.
    double recorded = facts_of("b1.jpg").at("capture_seconds").to_number<double>();
    // Without an offset the timeline and the camera's record agree.
    EXPECT_EQ(facts_of("b1.jpg").at("timeline_seconds").to_number<double>(), recorded);

    ASSERT_EQ(set_offset("222", B_BEHIND).status, 200);
    EXPECT_EQ(bursts(), (Groups{{"a1.jpg", "a2.jpg"}, {"b1.jpg", "b2.jpg"}}));
    EXPECT_EQ(facts_of("b1.jpg").at("timeline_seconds").to_number<double>(), recorded + B_BEHIND);
    EXPECT_EQ(facts_of("b1.jpg").at("capture_seconds").to_number<double>(), recorded);  // the camera's record stays
    double a = facts_of("a1.jpg").at("capture_seconds").to_number<double>();
    EXPECT_EQ(facts_of("a1.jpg").at("timeline_seconds").to_number<double>(), a);  // the other body is not moved
    // Compares the whole array, so a second entry, or one for body A, would fail.
    EXPECT_EQ(testing::stored_document(shoot_.string()).at("clock_offsets"),
              (json::Array{json::Object{{"make", "Orvane Test Cameras"}, {"model", "A7"}, {"serial", "222"},
                                        {"seconds", B_BEHIND}}}));

    // Setting it again replaces it; null takes it away.
    ASSERT_EQ(set_offset("222", -10.0).status, 200);
    EXPECT_EQ(testing::stored_document(shoot_.string()).at("clock_offsets").as_array().size(), 1u);
    // The new offset counts from the recorded time, not from the earlier one: recorded - 10, not
    // recorded + 3595.
    EXPECT_EQ(facts_of("b1.jpg").at("timeline_seconds").to_number<double>(), recorded - 10.0);
    ASSERT_EQ(set_offset("222", nullptr).status, 200);
    // Taking away the last offset leaves an empty array in the document, not a missing field.
    EXPECT_EQ(testing::stored_document(shoot_.string()).at("clock_offsets"), json::Array{});
    EXPECT_EQ(bursts(), (Groups{{"b1.jpg", "b2.jpg"}, {"a1.jpg", "a2.jpg"}}));
}

TEST_F(ClockOffsetsApi, CaptureTimeNamesOfTheExportFollowTheOffset) {
    json::Value document = testing::stored_document(shoot_.string());
    // The export is read from its Selected folder, so every photo is marked selected to appear
    // there.
    for (auto& entry : document.as_object().at("photos").as_object()) entry.value().as_object()["status"] = "selected";
    // This copy was read before any offset existed, so it has to be stored before set_offset();
    // storing it afterwards would wipe the offset.
    testing::store_document(shoot_.string(), document);
    ASSERT_EQ(set_offset("222", B_BEHIND).status, 200);

    // With plain names the offset changes nothing, though it is already in force.
    EXPECT_EQ(exported_names(false), (std::set<std::string>{"a1.jpg", "a2.jpg", "b1.jpg", "b2.jpg", "plain.jpg"}));
    // B's names carry the moved time: b2 goes from 09:00:11 to 100016. A's keep their recorded
    // time, and plain.jpg, having no camera time, keeps its name without a prefix.
    EXPECT_EQ(exported_names(true),
              (std::set<std::string>{"20240501_100005_a1.jpg", "20240501_100006_a2.jpg", "20240501_100015_b1.jpg",
                                     "20240501_100016_b2.jpg", "plain.jpg"}));
}

TEST_F(ClockOffsetsApi, AWholeSaveKeepsTheOffsetsItCarries) {
    ASSERT_EQ(set_offset("222", B_BEHIND).status, 200);
    // Read after the offset was set, so the document sent back carries it.
    json::Value document = testing::stored_document(shoot_.string());
    auto saved = server_->post("/api/projects/save", document);
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(testing::stored_document(shoot_.string()).at("clock_offsets"), document.at("clock_offsets"));
    // Shows that the offset still works after the save, beyond merely being stored, and on the
    // body's second photo.
    EXPECT_EQ(facts_of("b2.jpg").at("timeline_seconds").to_number<double>(),
              facts_of("b2.jpg").at("capture_seconds").to_number<double>() + B_BEHIND);

    // Text in place of the array makes the whole save fail, and the offset stored before it must
    // survive.
    document.as_object()["clock_offsets"] = "an hour";
    EXPECT_EQ(server_->post("/api/projects/save", document).status, 400);
    EXPECT_EQ(testing::stored_document(shoot_.string()).at("clock_offsets").as_array().size(), 1u);
}

TEST_F(ClockOffsetsApi, OffsetsWithoutABodyOrSecondsAreRefused) {
    // Each case leaves out or spoils one thing, and its reason is printed when the status differs.
    struct Case {
        json::Object body;
        int status;
        const char* why;
    };
    // An absent body answers 400, while absent or non-numeric seconds answer 422. Leaving seconds
    // out is therefore not the same as sending null, which removes an offset.
    for (const Case& refused : {
             Case{{{"project_dir", shoot_.string()}, {"seconds", 60.0}}, 400, "no body"},
             Case{{{"project_dir", shoot_.string()}, {"serial", "222"}}, 422, "no seconds"},
             Case{{{"project_dir", shoot_.string()}, {"serial", "222"}, {"seconds", "soon"}}, 422, "seconds not a number"},
         }) {
        EXPECT_EQ(server_->post("/api/projects/clock-offset", refused.body).status, refused.status) << refused.why;
    }
    // No refused request may even create the field, unlike a removed offset, which leaves an empty
    // array behind.
    EXPECT_FALSE(testing::stored_document(shoot_.string()).as_object().contains("clock_offsets"));
}

}  // namespace
}  // namespace orvane
