// GET /api/projects/stats: text counts of statuses and albums, and the cache that serves
// an unchanged file without reading it.
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::parse_plain;
using testing::project_file_of;
using testing::write_text;

// Starts with a folder that has no document. Each test writes one straight to the project file,
// bypassing the project routes, and then asks for the counts, which gives it full control over the
// text being counted.
class StatsApi : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_appdata();
        server = testing::start_orvane();
        folder = testing::make_folder("Stats").string();
    }
    // Takes the path as the caller spells it, so that tests can ask for the same folder with a
    // trailing slash.
    testing::Answer stats(const std::string& source) {
        return server->get(testing::with_query("/api/projects/stats", "source_directory", source));
    }
    // The text is parsed first, so it has to be valid JSON. Tests that need a damaged file use
    // write_text instead.
    void store(const std::string& compact) { testing::store_document(folder, json::parse(compact)); }
    json::Value album_counts(const testing::Answer& answer) { return answer.json().at("album_counts"); }

    std::unique_ptr<testing::TestServer> server;
    std::string folder;
};

TEST_F(StatsApi, CountsStatusesAndAlbumMembers) {
    // The odd entries probe the text counting: a status with a capital letter, an album called
    // pending like a status, a name with an escaped quote, an album that is a plain string and one
    // whose colour is a number.
    store(R"({"project_name": "Trip", "source_directory": "/photos/Trip", "photos": {
        "a.jpg": {"status": "selected", "albums": ["Family", "Été"], "metrics": {"has_face": true}},
        "b.jpg": {"status": "selected", "albums": ["Family", "Été"]},
        "c.jpg": {"status": "pending", "albums": ["Family", "quo\"te"], "metrics": {"has_face": false}},
        "d.jpg": {"status": "Selected", "albums": []},
        "e.jpg": {"status": "ignored", "albums": []}},
        "albums": {"Family": {"color": "#123456"}, "Été": {}, "Empty": "plain", "pending": {"color": 5},
                   "quo\"te": {"color": "#000000"}}})");
    testing::Answer answer = stats(folder);
    ASSERT_EQ(answer.status, 200) << answer.body;
    // Five photos give a total of 4, the sum 2 + 1 + 1, because Selected matches no status. The
    // album pending counts 1 although no photo lists it, as the word stands in the status of
    // c.jpg. The name with the escaped quote counts 0 although c.jpg lists it. Été and Empty give
    // no colour and get the default, while the number 5 is passed on unchanged. Audited is 2,
    // since has_face counts whether true or false.
    EXPECT_EQ(answer.json(), parse_plain(R"({"project_name": "Trip", "source_directory": "/photos/Trip",
        "total": 4, "selected": 2, "ignored": 1, "pending": 1, "album_counts": [
            {"name": "Family", "color": "#123456", "count": 3},
            {"name": "Été", "color": "#1DB99A", "count": 2},
            {"name": "Empty", "color": "#1DB99A", "count": 0},
            {"name": "pending", "color": 5, "count": 1},
            {"name": "quo\"te", "color": "#000000", "count": 0}], "audited": 2})"));
}

// A RAW file beside its JPEG is one photo with it: the start screen counts the pair once,
// in its status, its albums and the audit, and says how many pairs there are.
TEST_F(StatsApi, ARawJpegPairCountsOnce) {
    // Only the two day1/IMG_1 files form a pair. The file in day2 has the same name but lies in
    // another folder, so four records make three photos.
    store(R"({"project_name": "Trip", "photos": {
        "day1/IMG_1.CR2": {"status": "selected", "albums": ["Family"], "metrics": {"has_face": true}},
        "day1/IMG_1.JPG": {"status": "selected", "albums": ["Family"], "metrics": {"has_face": true}},
        "day1/IMG_2.JPG": {"status": "pending", "albums": []},
        "day2/IMG_1.CR2": {"status": "ignored", "albums": []}},
        "albums": {"Family": {"color": "#123456"}}})");
    testing::Answer answer = stats(folder);
    ASSERT_EQ(answer.status, 200) << answer.body;
    json::Value counts = answer.json();
    EXPECT_EQ(counts.at("total"), 3);
    EXPECT_EQ(counts.at("selected"), 1);
    EXPECT_EQ(counts.at("pending"), 1);
    EXPECT_EQ(counts.at("ignored"), 1) << "a RAW file without its JPEG is a photo of its own";
    EXPECT_EQ(album_counts(answer), parse_plain(R"([{"name": "Family", "color": "#123456", "count": 1}])"));
    // Both halves of the pair have metrics, yet the audit counts them as one photo.
    EXPECT_EQ(counts.at("audited"), 1);
    EXPECT_EQ(counts.at("pairs"), 1);

    // The document is not touched between the two requests, so the answer has to follow the
    // setting and not just the file's time. Without pairing, both day1/IMG_1 files count as
    // selected, and the pairs key is absent, not zero.
    ASSERT_EQ(server->put("/api/settings", json::Object{{"pair_raw_jpeg", false}}).status, 200);
    json::Value unpaired = stats(folder).json();
    EXPECT_EQ(unpaired.at("total"), 4);
    EXPECT_EQ(unpaired.at("selected"), 2);
    EXPECT_FALSE(unpaired.as_object().contains("pairs"));
}

TEST_F(StatsApi, FallbackAlbumAndFolderNameWhenTheDocumentGivesNone) {
    store(R"({"photos": {"a": {"status": "selected", "albums": ["Family"]}, "b": {"status": "selected"}},
              "albums": {}})");
    json::Value answer = stats(folder + "/").json();
    // The expected name is taken from the path without the slash, because filename() of a path
    // that ends in one is empty.
    EXPECT_EQ(answer.at("project_name"), json::Value(fs::path(folder).filename().string()));
    // With no source_directory in the document, the path comes back as it was asked for, slash
    // included.
    EXPECT_EQ(answer.at("source_directory"), json::Value(folder + "/"));
    // Family is missing from the answer because the album table is empty, although one photo lists
    // it. The fallback album stands in and counts both photos, neither of which names it.
    EXPECT_EQ(answer.at("album_counts"), parse_plain(R"([{"name": "Default Album", "color": "#1DB99A", "count": 2}])"));

}

// A damaged document answers as a load does, not with counts of the part that parsed.
TEST_F(StatsApi, ADamagedDocumentAnswersItsError) {
    // The first text breaks off inside a string after one complete photo, so a partial count would
    // be possible. The second is well formed except for a byte that is not valid UTF-8.
    for (const std::string text : {R"({"photos": {"a": {"status": "selected"}, "b": {"status": "pend)",
                                   "{\"status\": \"selected\", \"x\": \"\xff\"}"}) {
        write_text(project_file_of(folder), text);
        testing::Answer answer = stats(folder);
        EXPECT_EQ(answer.status, 404) << text;
        // Only the start is compared, since what follows the colon describes the particular error.
        EXPECT_THAT(answer.json().at("detail").as_string().c_str(),
                    ::testing::StartsWith("Project configuration file is corrupted: "));
    }
}

TEST_F(StatsApi, AnUnchangedModificationTimeServesTheStoredAnswer) {
    store(R"({"project_name": "First", "photos": {"a": {"status": "pending"}}, "albums": {}})");
    fs::path file = project_file_of(folder);
    // A fixed time in the past is put on both versions of the file, so that the second looks
    // unchanged.
    auto when = fs::file_time_type::clock::now() - std::chrono::hours(2);
    fs::last_write_time(file, when);
    json::Value first = stats(folder).json();
    EXPECT_EQ(first.at("project_name"), "First");

    store(R"({"project_name": "Second", "photos": {"a": {"status": "selected"}}, "albums": {}})");
    fs::last_write_time(file, when);
    // The document names no source_directory, so a freshly computed answer would repeat this
    // trailing slash. Equality with the first answer therefore shows that the stored one was
    // served.
    std::string upper = folder + "/";
    EXPECT_EQ(stats(folder).json(), first);
    EXPECT_EQ(stats(upper).json(), first);  // another spelling, the same file, the first answer

    // One microsecond later already counts as a change, so times must not be rounded to seconds or
    // milliseconds when they are compared.
    fs::last_write_time(file, when + std::chrono::nanoseconds(1000));
    json::Value changed = stats(folder).json();
    EXPECT_EQ(changed.at("project_name"), "Second");
    EXPECT_EQ(changed.at("selected"), 1);
}

TEST_F(StatsApi, FailuresAnswerTheirTexts) {
    // The fixture writes no document, so this is the answer for a folder without a project.
    testing::Answer none = stats(folder);
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(none.json().at("detail"), json::Value("Project configuration not found for '" + folder + "'."));

    // White space alone counts as an empty file and gets its own text, not the one for a corrupted
    // file.
    write_text(project_file_of(folder), " \n");
    testing::Answer empty = stats(folder);
    EXPECT_EQ(empty.status, 404);
    EXPECT_EQ(empty.json().at("detail"), "Project configuration file is empty.");

    // A failed request stores nothing: the next answer for the same time is computed.
    auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
    write_text(project_file_of(folder), "{\"status\": \"selected\", \"x\": \"\xff\"}");
    fs::last_write_time(project_file_of(folder), when);
    EXPECT_EQ(stats(folder).status, 404);
    // The repaired file gets the same time as the broken one, so a stored failure would come back
    // as another 404. The new text has no photos table and still gives one selected, because the
    // count is taken from the text.
    write_text(project_file_of(folder), "{\"status\": \"selected\"}");
    fs::last_write_time(project_file_of(folder), when);
    EXPECT_EQ(stats(folder).json().at("selected"), 1);
    EXPECT_EQ(server->get("/api/projects/stats").status, 422);
}

}  // namespace
}  // namespace orvane
