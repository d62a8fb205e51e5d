// RAW+JPEG pairs over the real application: one change reaches both records on disk,
// the export copies both files, the audit stores one measure on both; with pairing off
// each file stands alone.
#include "config.hpp"
#include "services/analysis/photo_audit.hpp"
#include "services/project/settings_service.hpp"
#include "support/burst_fixtures.hpp"
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::keys_of;
using testing::with_query;

// This executable serves as the audit's worker too.
[[maybe_unused]] const bool registered = (register_audit_work(), true);

// Each test starts from cleared application data and a shoot of three files: a JPEG and a RAW
// whose stems match but for their case, and one JPEG without a partner. The server runs from SetUp
// on, but no project exists until a test calls create(), so that call has to come first. Marks
// then go in through post() or the server directly, and record() reads the result back from disk.
class RawJpegPairsApi : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_appdata();
        shoot_ = testing::make_folder("Pairs");
        // Both halves of the pair are placed from the same picture with the same last argument;
        // only the name and its case differ.
        testing::place_burst_photo("leuven_x00.jpg", shoot_ / "IMG_0001.JPG", 0);
        testing::place_burst_photo("leuven_x00.jpg", shoot_ / "img_0001.cr2", 0);
        testing::place_burst_photo("fruits.jpg", shoot_ / "IMG_0002.jpg", 5);
        server_ = testing::start_orvane();
    }

    // The settings are saved before the project is posted, so that its creation finds the pairing
    // choice. The server is already running by then, so the choice has to reach it through the
    // settings file.
    void create(bool pairing) {
        models::ProjectSettingsModel settings;
        settings.pair_raw_jpeg = pairing;
        SettingsService(config::paths().settings_file).save_settings(settings);
        auto created = server_->post("/api/projects", json::Object{{"project_name", "Pairs"}, {"source_directory", shoot_.string()}});
        ASSERT_EQ(created.status, 200) << created.body;
    }

    // The stored document is read anew on each call, so a record taken before a change never shows
    // that change. An unknown key throws and fails the test.
    json::Object record(const std::string& key) {
        json::Value document = testing::stored_document(shoot_.string());
        return document.at("photos").at(key).as_object();
    }

    // The body is taken by value because the project's folder is added to it. A failed ASSERT
    // leaves only this helper; the test itself goes on.
    void post(const std::string& route, json::Object body) {
        body["project_dir"] = shoot_.string();
        auto answer = server_->post(route, body);
        ASSERT_EQ(answer.status, 200) << route << ": " << answer.body;
    }

    json::Object wait_for(const std::string& route, const std::string& field) {
        return testing::record_when_done(*server_, route, shoot_.string(), field);
    }

    fs::path shoot_;
    std::unique_ptr<testing::TestServer> server_;
};

// The marks enter by the JPEG and by the RAW in turn, and each is checked on the other half, so
// pairing has to work in both directions.
TEST_F(RawJpegPairsApi, OneMarkChangesBothRecordsAndTheExportCopiesBothFiles) {
    create(true);
    post("/api/photos/action", {{"photo_path", "IMG_0001.JPG"}, {"status", "ignored"}});
    EXPECT_EQ(record("img_0001.cr2").at("status"), "ignored");
    // The status moves from ignored to selected, so neither check below can pass on what the first
    // request left behind.
    post("/api/photos/batch-action", {{"actions", json::Array{json::Object{{"path", "img_0001.cr2"}, {"status", "selected"}}}}});
    EXPECT_EQ(record("IMG_0001.JPG").at("status"), "selected");
    EXPECT_EQ(record("img_0001.cr2").at("status"), "selected");
    post("/api/photos/album", {{"photo_path", "IMG_0001.JPG"}, {"album_name", "Family"}, {"action", "add"}});
    EXPECT_EQ(record("img_0001.cr2").at("albums"), (json::Array{"Family"}));
    post("/api/photos/album", {{"photo_path", "img_0001.cr2"}, {"album_name", "Family"}, {"action", "remove"}});
    EXPECT_EQ(record("IMG_0001.JPG").at("albums"), json::Array{});
    // The photo without a partner shows that a change does not spread past the pair.
    EXPECT_EQ(record("IMG_0002.jpg").at("status"), "pending");

    fs::path exports = testing::make_folder("PairExports");
    post("/api/projects/export", {{"export_dir", exports.string()}});
    EXPECT_EQ(wait_for("/api/projects/export/status", "status").at("status"), "done");
    EXPECT_TRUE(fs::exists(exports / "Pairs" / "Selected" / "IMG_0001.JPG"));
    EXPECT_TRUE(fs::exists(exports / "Pairs" / "Selected" / "img_0001.cr2"));
    EXPECT_FALSE(fs::exists(exports / "Pairs" / "Selected" / "IMG_0002.jpg"));
}

// The page's one request for marks changes each kind on both files and answers both
// records as written, so that the page shows the RAW half as the server paired it.
TEST_F(RawJpegPairsApi, MarkChangesOfEveryKindAnswerBothRecordsOfAPair) {
    create(true);
    // Two changes name the JPEG and one names the RAW, yet the answer has to hold two records, one
    // for each file, with all three marks on both.
    json::Array changes{
        json::Object{{"path", "IMG_0001.JPG"}, {"mark", "rating"}, {"value", 4}},
        json::Object{{"path", "IMG_0001.JPG"}, {"mark", "album"}, {"value", "Family"}},
        json::Object{{"path", "img_0001.cr2"}, {"mark", "status"}, {"value", "ignored"}},
    };
    auto answer = server_->post("/api/photos/changes", json::Object{{"project_dir", shoot_.string()}, {"changes", changes}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    json::Object photos = answer.json().at("photos").as_object();
    ASSERT_EQ(photos.size(), 2u);
    for (const std::string key : {"IMG_0001.JPG", "img_0001.cr2"}) {
        // Comparing with the record on disk proves that the answer is what was stored, not just an
        // echo of the request.
        EXPECT_EQ(photos.at(key), record(key)) << key;
        EXPECT_EQ(record(key).at("rating"), 4) << key;
        EXPECT_EQ(record(key).at("albums"), (json::Array{"Family"})) << key;
        EXPECT_EQ(record(key).at("status"), "ignored") << key;
    }
    EXPECT_EQ(record("IMG_0002.jpg").at("status"), "pending");
}

TEST_F(RawJpegPairsApi, TheAuditMeasuresTheJpegAndStoresItOnBoth) {
    create(true);
    post("/api/analysis/audit", {});
    // The audit runs on after its request is answered, so the records are read only once its
    // status says done.
    ASSERT_EQ(wait_for("/api/analysis/status", "audit").at("audit"), "done");
    json::Object jpeg = record("IMG_0001.JPG");
    // A score above zero shows that a measurement took place; equal metrics alone would not tell a
    // measure from a shared default.
    EXPECT_GT(jpeg.at("metrics").at("blur_score").to_number<double>(), 0.0);
    EXPECT_EQ(record("img_0001.cr2").at("metrics"), jpeg.at("metrics"));
}

TEST_F(RawJpegPairsApi, WithPairingOffEachFileStandsAlone) {
    create(false);
    post("/api/photos/action", {{"photo_path", "IMG_0001.JPG"}, {"status", "selected"}});
    EXPECT_EQ(record("img_0001.cr2").at("status"), "pending");
    auto answer = server_->post("/api/photos/changes",
                                json::Object{{"project_dir", shoot_.string()},
                                             {"changes", json::Array{json::Object{
                                                             {"path", "IMG_0001.JPG"}, {"mark", "rating"}, {"value", 2}}}}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    // Without pairing the answer holds only the file that was named, where the paired case answers
    // two.
    EXPECT_EQ(keys_of(answer.json().at("photos")), (std::vector<std::string>{"IMG_0001.JPG"}));
    // The rating has to be absent from the other file, not merely zero.
    EXPECT_FALSE(record("img_0001.cr2").contains("rating"));
    auto metadata = server_->get(with_query("/api/photos/metadata", "project_dir", shoot_.string()));
    EXPECT_EQ(metadata.json().at("pairs"), json::Object{});
}

}  // namespace
}  // namespace orvane
