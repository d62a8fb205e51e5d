// A burst corrected by hand over the real application: split at a photo, its first photo
// joined to the burst before, a chosen best shot; each kept in the stored document and
// standing through new groupings and a run of the best-shot job.
#include "services/analysis/photo_audit.hpp"
#include "support/burst_fixtures.hpp"
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace fs = std::filesystem;

// This executable serves as the audit's worker too.
[[maybe_unused]] const bool registered = (register_audit_work(), true);

using Groups = testing::BurstGroups;

// Each test gets its own folder, project and server, since SetUp clears the application data
// first. Corrections go through the real route with correct(), the bursts are read back with
// groups(), and best() looks in the stored document, so a test sees both what is grouped and what
// is kept.
class BurstCorrectionsApi : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_appdata();
        shoot_ = testing::make_folder("Corrected");
        // A street pan of three frames, then two frames of another scene.
        testing::place_burst_photo("leuven_x00.jpg", shoot_ / "s1.jpg", 0);
        // Frames of one scene are 2 apart and the two scenes 96 apart (4 to 100), which the tests
        // rely on to begin with one burst of three and one of two.
        testing::place_burst_photo("leuven_x12.jpg", shoot_ / "s2.jpg", 2);
        testing::place_burst_photo("leuven_x16.jpg", shoot_ / "s3.jpg", 4);
        testing::place_burst_photo("rubberwhale_1.jpg", shoot_ / "w1.jpg", 100);
        testing::place_burst_photo("rubberwhale_2.jpg", shoot_ / "w2.jpg", 102);
        server_ = testing::start_orvane();
        auto created = server_->post("/api/projects", json::Object{{"project_name", "C"}, {"source_directory", shoot_.string()}});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its project.
        ASSERT_EQ(created.status, 200) << created.body;
    }

    Groups groups() { return testing::burst_groups(*server_, shoot_.string()); }

    // An empty list gives an empty array, so "previous" is still sent, as [], for a split or a
    // best shot.
    static json::Array members(const std::vector<std::string>& paths) {
        json::Array list;
        for (const std::string& path : paths) list.push_back(json::Object{{"path", path}});
        return list;
    }

    // The group is the burst as the caller believes it to be, and previous is filled only for a
    // join. Pass a status to expect a refusal; a mismatch is reported but the test goes on.
    void correct(const char* fix, const char* photo, const std::vector<std::string>& group,
                 const std::vector<std::string>& previous = {}, int status = 200) {
        auto answer = server_->post("/api/analysis/bursts/correct",
                                    json::Object{{"project_dir", shoot_.string()}, {"fix", fix}, {"photo", photo},
                                                 {"group", members(group)}, {"previous", members(previous)}});
        EXPECT_EQ(answer.status, status) << answer.body;
    }

    // Waits for the job's record before returning, so a following groups() or best() sees its
    // outcome. A failed ASSERT here leaves only this helper, not the test that called it.
    void run_best_shots() {
        auto started = server_->post("/api/analysis/cluster", json::Object{{"project_dir", shoot_.string()}});
        ASSERT_EQ(started.status, 200) << started.body;
        json::Object done = testing::record_when_done(*server_, "/api/analysis/status", shoot_.string(), "cluster");
        ASSERT_EQ(done.at("cluster"), "done");
    }

    // Needs is_best_shot to be present in the photo's metrics, so the tests call it only once the
    // job has run.
    bool best(const char* path) {
        return testing::stored_document(shoot_.string()).at("photos").at(path).at("metrics").at("is_best_shot").as_bool();
    }

    fs::path shoot_;
    std::unique_ptr<testing::TestServer> server_;
};

TEST_F(BurstCorrectionsApi, ASplitBurstStaysSplitThroughNewGroupings) {
    ASSERT_EQ(groups(), (Groups{{"s1.jpg", "s2.jpg", "s3.jpg"}, {"w1.jpg", "w2.jpg"}}));
    // The split begins at the named photo: s1 and s2 stay together, while s3 is left alone and so
    // appears in no group.
    correct("split", "s3.jpg", {"s1.jpg", "s2.jpg", "s3.jpg"});
    EXPECT_EQ(groups(), (Groups{{"s1.jpg", "s2.jpg"}, {"w1.jpg", "w2.jpg"}}));
    run_best_shots();
    EXPECT_EQ(groups(), (Groups{{"s1.jpg", "s2.jpg"}, {"w1.jpg", "w2.jpg"}}));
    EXPECT_FALSE(best("s3.jpg")) << "a photo split out of every burst is no burst's best shot";
    // Unequal booleans mean exactly one of the two remaining photos is the best shot, whichever
    // the job prefers.
    EXPECT_TRUE(best("s1.jpg") != best("s2.jpg"));
}

TEST_F(BurstCorrectionsApi, TheFirstPhotoOfABurstJoinsTheBurstBefore) {
    // Taking w1 away leaves w2 alone, so the second burst vanishes from the expected groups
    // instead of shrinking to one photo.
    correct("join", "w1.jpg", {"w1.jpg", "w2.jpg"}, {"s1.jpg", "s2.jpg", "s3.jpg"});
    EXPECT_EQ(groups(), (Groups{{"s1.jpg", "s2.jpg", "s3.jpg", "w1.jpg"}}));
    run_best_shots();
    EXPECT_EQ(groups(), (Groups{{"s1.jpg", "s2.jpg", "s3.jpg", "w1.jpg"}}));
}

TEST_F(BurstCorrectionsApi, AChosenBestShotIsKeptWhenTheJobScoresTheBurstsAgain) {
    run_best_shots();
    // Picks the photo the job did not choose, so the correction has to overturn a result and
    // cannot pass by agreeing with it.
    std::string other = best("w1.jpg") ? "w2.jpg" : "w1.jpg";
    correct("best", other.c_str(), {"w1.jpg", "w2.jpg"});
    EXPECT_TRUE(best(other.c_str()));
    run_best_shots();
    EXPECT_TRUE(best(other.c_str()));
    // The flag moves instead of being added: the job's own choice must lose it.
    EXPECT_FALSE(best(other == "w1.jpg" ? "w2.jpg" : "w1.jpg"));
}

TEST_F(BurstCorrectionsApi, ACorrectionThatDoesNotFitItsBurstIsRefused) {
    // s1 opens its burst, so there is nothing before it to split from, and the group sent also
    // lacks s3.
    correct("split", "s1.jpg", {"s1.jpg", "s2.jpg"}, {}, 400);
    // s2 is not the first of the group sent, and the burst given as previous comes later, not
    // before.
    correct("join", "s2.jpg", {"s1.jpg", "s2.jpg"}, {"w1.jpg", "w2.jpg"}, 400);
    correct("best", "zz.jpg", {"zz.jpg"}, {}, 404);
    // A refused correction leaves the grouping as it was.
    EXPECT_EQ(groups(), (Groups{{"s1.jpg", "s2.jpg", "s3.jpg"}, {"w1.jpg", "w2.jpg"}}));
}

}  // namespace
}  // namespace orvane
