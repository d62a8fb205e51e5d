// GET /api/photos/metadata over the real application: capture times of photos in two
// sub-folders, the file time of every photo, and the RAW+JPEG pairs.
#include "services/project/settings_service.hpp"
#include "config.hpp"
#include "support/burst_fixtures.hpp"
#include "support/exif_tags.hpp"
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace fs = std::filesystem;

// Asks a running server for the metadata of a project's photos and checks capture times, file
// times and RAW+JPEG pairs. A test places photos in folder_, tags them, stores a document with
// write_photos() and then calls metadata(), which expects a 200. The document has to come first,
// because a folder with none is answered with 404. SetUp gives each test its own server, with
// appdata cleared before it starts.
class PhotoMetadataApi : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_appdata();
        folder_ = testing::make_folder("Wedding");
        server_ = testing::start_orvane();
    }

    // Only the document is written here. The keys need no file behind them, so a test can list a
    // photo that is not on disk.
    void write_photos(const std::vector<std::string>& keys) {
        json::Object photos;
        for (const std::string& key : keys) photos[key] = json::Object{{"status", "pending"}};
        json::Value document = json::Object{
            {"project_name", "Wedding"}, {"source_directory", folder_.string()}, {"photos", std::move(photos)}};
        testing::store_document(folder_.string(), document);
    }

    json::Value metadata() {
        testing::Answer answer = server_->get(testing::with_query("/api/photos/metadata", "project_dir", folder_.string()));
        EXPECT_EQ(answer.status, 200) << answer.body;
        return answer.json();
    }

    fs::path folder_;
    std::unique_ptr<testing::TestServer> server_;
};

TEST_F(PhotoMetadataApi, AnswersCaptureTimesAcrossSubFoldersAndThePairs) {
    // The second shooter's folder holds the earlier frame; the untagged photo has its file time only.
    testing::place_burst_photo("leuven_x00.jpg", folder_ / "first/IMG_0001.jpg", 0);
    testing::place_burst_photo("leuven_x12.jpg", folder_ / "second/DSC_0001.JPG", 0);
    // The last argument is an offset in seconds from BASE_SECONDS, so the file time expected below
    // is BASE_SECONDS + 30.
    testing::place_burst_photo("fruits.jpg", folder_ / "first/untagged.jpg", 30);
    // Same folder and stem as IMG_0001.jpg with a RAW extension; the one pair expected below rests
    // on this name.
    testing::place_burst_photo("leuven_x16.jpg", folder_ / "first/IMG_0001.CR2", 0);
    testing::write_exif_tags(folder_ / "first/IMG_0001.jpg", testing::shot_tags("2024:06:01 15:00:10", "50", "Body A"));
    testing::write_exif_tags(folder_ / "second/DSC_0001.JPG", testing::shot_tags("2024:06:01 15:00:09", "25", "Body B"));
    // gone.jpg has no file, and the answer is expected to leave it out while keeping the other
    // four in document order.
    write_photos({"first/IMG_0001.jpg", "first/untagged.jpg", "first/IMG_0001.CR2", "second/DSC_0001.JPG", "gone.jpg"});

    json::Value answer = metadata();
    const json::Object& photos = answer.at("photos").as_object();
    EXPECT_EQ(testing::keys_of(photos),
              (std::vector<std::string>{"first/IMG_0001.jpg", "first/untagged.jpg", "first/IMG_0001.CR2",
                                        "second/DSC_0001.JPG"}));
    EXPECT_EQ(photos.at("first/IMG_0001.jpg").at("capture_time"), "2024-06-01T15:00:10.50");
    EXPECT_EQ(photos.at("first/IMG_0001.jpg").at("model"), "Body A");
    EXPECT_EQ(photos.at("second/DSC_0001.JPG").at("capture_time"), "2024-06-01T15:00:09.25");
    // The sub-second tags "50" and "25" count as fractions: 10.50 - 9.25 = 1.25 seconds, compared
    // with a tolerance because the values are doubles.
    EXPECT_NEAR(photos.at("first/IMG_0001.jpg").at("capture_seconds").to_number<double>() -
                    photos.at("second/DSC_0001.JPG").at("capture_seconds").to_number<double>(),
                1.25, 1e-6);
    // The member must be there and hold null, since at() throws for a missing key.
    EXPECT_TRUE(photos.at("first/untagged.jpg").at("capture_time").is_null());
    EXPECT_EQ(photos.at("first/untagged.jpg").at("file_time").to_number<double>(), testing::BASE_SECONDS + 30);
    EXPECT_EQ(answer.at("pairs"), (json::Object{{"first/IMG_0001.CR2", "first/IMG_0001.jpg"}}));

    // The answer comes from the cache the second time, and stays the same.
    EXPECT_EQ(metadata(), answer);

    // Saved straight to the settings file while the server runs, after two answers that held a
    // pair: the next answer must follow the new setting without a restart.
    models::ProjectSettingsModel settings;
    settings.pair_raw_jpeg = false;
    SettingsService(config::paths().settings_file).save_settings(settings);
    EXPECT_TRUE(metadata().at("pairs").as_object().empty());
}

// Older software stores EXIF text in Latin-1: the photo's text is read as such, and the
// other photos' metadata is answered as ever.
TEST_F(PhotoMetadataApi, ALatin1TextFieldIsReadAndSpoilsNoOtherPhoto) {
    testing::place_burst_photo("leuven_x00.jpg", folder_ / "latin.jpg", 0);
    testing::place_burst_photo("leuven_x12.jpg", folder_ / "plain.jpg", 0);
    testing::write_exif_tags(folder_ / "latin.jpg", {{"Make", "Société"}, {"Model", "Modèle 1"}}, "latin");
    testing::write_exif_tags(folder_ / "plain.jpg", testing::shot_tags("2024:06:01 15:00:09", "25", "Body B"));
    // In Latin-1 é is the single byte E9, in UTF-8 it is two bytes, so finding this text shows the
    // tags were not stored as UTF-8.
    ASSERT_NE(testing::read_text(folder_ / "latin.jpg").find("Soci\xe9t\xe9"), std::string::npos)
        << "the fixture holds Latin-1 bytes";
    write_photos({"latin.jpg", "plain.jpg"});

    for (int pass = 0; pass < 2; ++pass) {  // read from the photos, then from the cache
        json::Value answer = metadata();
        const json::Value& photos = answer.at("photos");
        EXPECT_EQ(photos.at("latin.jpg").at("make"), "Société");
        EXPECT_EQ(photos.at("latin.jpg").at("model"), "Modèle 1");
        EXPECT_EQ(photos.at("plain.jpg").at("capture_time"), "2024-06-01T15:00:09.25");
    }
}

TEST_F(PhotoMetadataApi, UnknownProjectAndMissingQuery) {
    // write_photos() was not called, so the folder exists but no document does. Leaving out
    // project_dir altogether is a different refusal, 422.
    EXPECT_EQ(server_->get(testing::with_query("/api/photos/metadata", "project_dir", folder_.string())).status, 404);
    EXPECT_EQ(server_->get("/api/photos/metadata").status, 422);
}

}  // namespace
}  // namespace orvane
