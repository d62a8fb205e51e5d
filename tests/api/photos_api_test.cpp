// The curation endpoints: status and stars of one photo and of a batch, album changes;
// their failures, and changes made at the same moment.
#include "services/project/project_service.hpp"
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::keys_of;
using testing::parse_plain;
using testing::project_file_of;
using testing::read_text;
using testing::write_text;

// Sends curation changes to a running server over HTTP and judges them by the document they leave
// on disk. A test writes a document with store(), or with write_text() when its exact shape
// matters, sends requests through action(), album(), batch() and rate(), and reads the outcome
// with stored(). Refusals are checked by comparing the file's text before and after. The helpers
// and file() all work from the member folder, so changing it points them at another project.
class PhotosApi : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_appdata();
        server = testing::start_orvane();
        folder = testing::make_folder("Curated").string();
    }

    // A stored document with the given photos and album map, the photos' folders on disk.
    void store(const std::string& photos, const std::string& albums = R"({"Default Album": {"color": "#1DB99A"}})") {
        // The document is joined as text, so photos and albums reach the file exactly as given,
        // even with members of the wrong type. The folder path goes in unescaped and must hold no
        // quote or backslash.
        write_text(file(), R"({"project_name": "C", "source_directory": ")" + folder + R"(", "photos": )" + photos +
                               R"(, "albums": )" + albums + "}");
        json::Value map = parse_plain(photos);
        // A change to a photo whose folder is gone is refused with 409, so the folders have to
        // exist, though the photo files need not. "day1/IMG_0001.JPG" makes day1, while "b.jpg"
        // has an empty parent and needs only the folder itself.
        if (map.is_object())
            for (const auto& entry : map.as_object())
                fs::create_directories(fs::path(folder) / fs::path(std::string(entry.key())).parent_path());
    }
    fs::path file() const { return project_file_of(folder); }
    // Reads the file anew on each call, so a check sees what was written and not what the server
    // answered.
    json::Value stored() const { return parse_plain(read_text(file())); }

    testing::Answer action(const std::string& photo, const std::string& status) {
        return server->post("/api/photos/action",
                            json::Object{{"project_dir", folder}, {"photo_path", photo}, {"status", status}});
    }
    // Only the exact word "add" adds; the tests expect other words to act as a removal.
    testing::Answer album(const std::string& photo, const std::string& name, const std::string& what = "add") {
        return server->post("/api/photos/album", json::Object{{"project_dir", folder}, {"photo_path", photo},
                                                              {"album_name", name}, {"action", what}});
    }
    testing::Answer batch(json::Array actions) {
        return server->post("/api/photos/batch-action",
                            json::Object{{"project_dir", folder}, {"actions", std::move(actions)}});
    }
    // The stars are a JSON value and not an int, so that fractions, text and null can be sent as
    // well.
    testing::Answer rate(const std::string& photo, json::Value stars) {
        return server->post("/api/photos/rating",
                            json::Object{{"project_dir", folder}, {"photo_path", photo}, {"rating", std::move(stars)}});
    }
    // Successes carry their sentence in "message" and failures in "detail". The 422 answers hold a
    // list in "detail", on which as_string() would throw, so tests of those read the list
    // themselves.
    static std::string message(const testing::Answer& answer) {
        json::Value parsed = answer.json();
        const json::Object& body = parsed.as_object();
        return std::string((body.contains("message") ? body.at("message") : body.at("detail")).as_string());
    }

    std::unique_ptr<testing::TestServer> server;
    std::string folder;
};

// The two records differ on purpose for the checks: the first lies in a sub-folder and has an
// albums list, the second has neither, so a test can see where a newly made albums member goes.
const char* TWO_PHOTOS = R"({"day1/IMG_0001.JPG": {"status": "pending", "albums": [], "metrics": {"blur_score": 0.0}},
                             "b.jpg": {"status": "ignored", "metrics": {}}})";

TEST_F(PhotosApi, StatusIsStoredAsSentInPlace) {
    store(TWO_PHOTOS);
    testing::Answer answer = action("day1/IMG_0001.JPG", "Selected");
    ASSERT_EQ(answer.status, 200) << answer.body;
    // The whole body is compared as text, which also fixes the order of its members and its
    // spacing.
    EXPECT_EQ(answer.body, R"({"status":"success","message":"Photo status updated to 'Selected'."})");
    json::Value document = stored();
    EXPECT_EQ(document.at("photos").at("day1/IMG_0001.JPG").at("status"), "Selected");
    // The write must keep the members in their stored order at each level: document, photo map and
    // photo record.
    EXPECT_EQ(keys_of(document), (std::vector<std::string>{"project_name", "source_directory", "photos", "albums"}));
    EXPECT_EQ(keys_of(document.at("photos")), (std::vector<std::string>{"day1/IMG_0001.JPG", "b.jpg"}));
    EXPECT_EQ(keys_of(document.at("photos").at("day1/IMG_0001.JPG")),
              (std::vector<std::string>{"status", "albums", "metrics"}));
    // Statuses are free text: an empty one is accepted just as "Selected" keeps its capital.
    EXPECT_EQ(message(action("b.jpg", "")), "Photo status updated to ''.");
}

TEST_F(PhotosApi, UnknownPhotosAndProjectsAreNotFound) {
    store(TWO_PHOTOS);
    std::string before = read_text(file());
    // Keys are matched exactly: a backslash is not taken for a slash, and letter case counts.
    for (const char* photo : {"day1\\IMG_0001.JPG", "day1/img_0001.jpg", "missing.jpg"}) {
        for (const testing::Answer& answer : {action(photo, "selected"), album(photo, "Family")}) {
            EXPECT_EQ(answer.status, 404) << photo;
            EXPECT_EQ(message(answer), "Photo not registered in project database.");
        }
    }
    EXPECT_EQ(read_text(file()), before);
    // From here on file() names another document too, so the unchanged-file check had to come
    // before this line.
    folder = "/no/such/project";
    // Even an empty batch needs an existing project.
    for (const testing::Answer& answer : {action("a.jpg", "selected"), album("a.jpg", "A"), batch({})}) {
        EXPECT_EQ(answer.status, 404);
        EXPECT_EQ(message(answer), "Project configuration file not found.");
    }
}

TEST_F(PhotosApi, BatchCountsUpdatesAndSkips) {
    store(TWO_PHOTOS);
    // b.jpg is listed twice and counts twice, nope.jpg is skipped, hence 2 and 1. The changes are
    // made in order, so the later "pending" stands.
    testing::Answer answer = batch({json::Object{{"path", "b.jpg"}, {"status", "selected"}},
                                    json::Object{{"path", "nope.jpg"}, {"status", "selected"}},
                                    json::Object{{"path", "b.jpg"}, {"status", "pending"}}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(message(answer), "Batch update complete: 2 updated, 1 skipped.");
    EXPECT_EQ(stored().at("photos").at("b.jpg").at("status"), "pending");

    // Moved back an hour so that a rewrite shows in the file time even where the clock or the file
    // system is coarse.
    fs::last_write_time(file(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    // Read back from the file and not kept from the line above, because the file system may round
    // the time it stores.
    auto before = fs::last_write_time(file());
    std::string text = read_text(file());
    EXPECT_EQ(message(batch({})), "Batch update complete: 0 updated, 0 skipped.");
    EXPECT_EQ(read_text(file()), text);
    EXPECT_NE(fs::last_write_time(file()), before);  // rewritten all the same

    // A document without a photos member counts as one with no photos: the change is skipped, and
    // the write adds an empty map.
    write_text(file(), R"({"project_name": "C"})");
    EXPECT_EQ(message(batch({json::Object{{"path", "a"}, {"status", "x"}}})),
              "Batch update complete: 0 updated, 1 skipped.");
    EXPECT_EQ(stored(), parse_plain(R"({"project_name": "C", "photos": {}})"));
}

TEST_F(PhotosApi, StarsAreAnOptionalMemberOfThePhotoRecord) {
    store(TWO_PHOTOS);
    testing::Answer answer = rate("b.jpg", 4);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.body, R"({"status":"success","message":"Photo rating set to 4."})");
    json::Value document = stored();
    // Rating changes nothing else: the photo stays "ignored", whereas adding it to an album would
    // make it "selected".
    EXPECT_EQ(document.at("photos").at("b.jpg"), parse_plain(R"({"status": "ignored", "metrics": {}, "rating": 4})"));
    EXPECT_EQ(keys_of(document.at("photos").at("day1/IMG_0001.JPG")),
              (std::vector<std::string>{"status", "albums", "metrics"}));
    // No stars is no member, so an unrated photo's record is what it was before ratings.
    ASSERT_EQ(rate("b.jpg", 0).status, 200);
    EXPECT_EQ(stored().at("photos").at("b.jpg"), parse_plain(R"({"status": "ignored", "metrics": {}})"));

    // The unknown path stands between two known ones, to show that skipping it does not stop the
    // changes after it.
    answer = server->post("/api/photos/batch-rating",
                          json::Object{{"project_dir", folder},
                                       {"ratings", json::Array{json::Object{{"path", "b.jpg"}, {"rating", 5}},
                                                               json::Object{{"path", "nope.jpg"}, {"rating", 1}},
                                                               json::Object{{"path", "day1/IMG_0001.JPG"}, {"rating", 2}}}}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(message(answer), "Batch update complete: 2 updated, 1 skipped.");
    EXPECT_EQ(stored().at("photos").at("b.jpg").at("rating"), 5);
    EXPECT_EQ(stored().at("photos").at("day1/IMG_0001.JPG").at("rating"), 2);
    // A single rating of an unknown photo is an error, where the batch above only counted it as
    // skipped.
    EXPECT_EQ(rate("missing.jpg", 3).status, 404);
}

TEST_F(PhotosApi, StarsOutsideZeroToFiveAreRefused) {
    store(TWO_PHOTOS);
    std::string before = read_text(file());
    struct Case {
        json::Value stars;
        std::string type;
    };
    // The range is 0 to 5, so 6 and -1 each miss it by one. Fractions and null are refused for
    // their type, and text that is no number for failing to parse.
    for (const Case& bad : std::vector<Case>{{6, "less_than_equal"}, {-1, "greater_than_equal"}, {2.5, "int_type"},
                                             {"many", "int_parsing"}, {nullptr, "int_type"}}) {
        testing::Answer answer = rate("b.jpg", bad.stars);
        EXPECT_EQ(answer.status, 422) << answer.body;
        EXPECT_EQ(answer.json().at("detail").at(0).at("type"), json::Value(bad.type)) << answer.body;
    }
    // The first rating is valid and the second is not. The problem is placed at index 1, counted
    // from zero, and the unchanged file shows that the valid one was not written either.
    testing::Answer located = server->post(
        "/api/photos/batch-rating",
        json::Object{{"project_dir", folder},
                     {"ratings", json::Array{json::Object{{"path", "b.jpg"}, {"rating", 1}},
                                             json::Object{{"path", "b.jpg"}, {"rating", 9}}}}});
    EXPECT_EQ(located.status, 422);
    EXPECT_EQ(located.json().at("detail").at(0).at("loc"), parse_plain(R"(["body", "ratings", 1, "rating"])"));
    EXPECT_EQ(read_text(file()), before);
}

TEST_F(PhotosApi, AddingChoosesTheNextPaletteColourAndSelects) {
    // Three albums exist, so Family is the fourth and is expected to get #EC4899.
    store(TWO_PHOTOS, R"({"A": {"color": "#1DB99A"}, "B": {"color": "#F59E0B"}, "C": {"color": "#6366F1"}})");
    testing::Answer answer = album("b.jpg", "Family");
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(message(answer), "Photo updated under album 'Family'.");
    json::Value document = stored();
    EXPECT_EQ(document.at("albums").at("Family"), parse_plain(R"({"color": "#EC4899"})"));
    EXPECT_EQ(keys_of(document.at("albums")), (std::vector<std::string>{"A", "B", "C", "Family"}));
    const json::Value& photo = document.at("photos").at("b.jpg");
    EXPECT_EQ(photo.at("status"), "selected");
    EXPECT_EQ(photo.at("albums"), json::Array{"Family"});
    // The record had no albums member, so the new one is placed after those already there.
    EXPECT_EQ(keys_of(photo), (std::vector<std::string>{"status", "metrics", "albums"}));

    // Already a member: the list stays, the status becomes selected again.
    action("b.jpg", "ignored");
    // The photo was set to "ignored" just before, so the "selected" found below can only come from
    // this second add.
    album("b.jpg", "Family");
    EXPECT_EQ(stored().at("photos").at("b.jpg").at("albums"), json::Array{"Family"});
    EXPECT_EQ(stored().at("photos").at("b.jpg").at("status"), "selected");

    json::Object ten;
    // With ten albums present the eleventh still gets a palette colour, the same #1DB99A that a
    // document's first album gets.
    for (int i = 0; i < 10; ++i) ten["album " + std::to_string(i)] = json::Object{{"color", "#000000"}};
    store(TWO_PHOTOS, json::to_compact_text(ten));
    album("b.jpg", "Eleventh");
    EXPECT_EQ(stored().at("albums").at("Eleventh").at("color"), "#1DB99A");
}

TEST_F(PhotosApi, AddingWithoutAnAlbumMapMakesOne) {
    // An albums member that is a list and not a map is replaced where it stands: "Legacy" is
    // dropped and "z" still follows.
    write_text(file(), R"({"photos": {"a.jpg": {"status": "pending"}}, "albums": ["Legacy"], "z": 1})");
    album("a.jpg", "New");
    json::Value document = stored();
    EXPECT_EQ(keys_of(document), (std::vector<std::string>{"photos", "albums", "z"}));
    EXPECT_EQ(document.at("albums"), parse_plain(R"({"New": {"color": "#1DB99A"}})"));

    // With no albums member at all, the new map goes to the end of the document.
    write_text(file(), R"({"photos": {"a.jpg": {"status": "pending"}}})");
    album("a.jpg", "New");
    EXPECT_EQ(keys_of(stored()), (std::vector<std::string>{"photos", "albums"}));
}

TEST_F(PhotosApi, RemovingKeepsStatusAndTheAlbumMap) {
    store(R"({"a.jpg": {"status": "selected", "albums": ["Family", "Work", "Family"]}, "b.jpg": {"status": "ignored"}})",
          R"({"Family": {"color": "#1DB99A"}})");
    // One removal takes out the first match only: Family, Work, Family becomes Work, Family. It
    // takes a second removal of Family to empty the list.
    album("a.jpg", "Family", "remove");
    EXPECT_EQ(stored().at("photos").at("a.jpg").at("albums"), (json::Array{"Work", "Family"}));
    album("a.jpg", "Work", "remove");
    album("a.jpg", "Family", "remove");
    json::Value document = stored();
    EXPECT_EQ(document.at("photos").at("a.jpg").at("albums"), json::Array());
    EXPECT_EQ(document.at("photos").at("a.jpg").at("status"), "selected");
    // The album itself outlives its last photo, along with its colour.
    EXPECT_TRUE(document.at("albums").as_object().contains("Family"));

    // None of these words is exactly "add", so each acts as a removal. The photo had no albums
    // list and gains an empty one, and its status stays "ignored", as only adding selects.
    for (const char* what : {"remove", "delete", "Add"}) {
        testing::Answer answer = album("b.jpg", "Family", what);
        EXPECT_EQ(message(answer), "Photo updated under album 'Family'.") << what;
        EXPECT_EQ(stored().at("photos").at("b.jpg"), parse_plain(R"({"status": "ignored", "albums": []})")) << what;
    }
}

// A change to a photo whose folder is gone would be lost with the folder (or write into a
// folder made anew): every kind of change is refused with a sentence, and nothing is
// written or created.
TEST_F(PhotosApi, ChangesToPhotosWhoseFolderIsGoneAreRefused) {
    store(R"({"day1/IMG_0001.JPG": {"status": "pending", "albums": [], "metrics": {}},
              "day2/IMG_0002.JPG": {"status": "pending", "albums": [], "metrics": {}}})");
    // With sidecars switched on, a change could reach beyond the document to the photo's folder,
    // which gives the check that the folder is not made again more to catch.
    ASSERT_EQ(server->put("/api/settings", json::Object{{"write_sidecars", true}}).status, 200);
    std::string before = read_text(file());
    struct Case {
        std::string gone;  // relative to the shoot folder; empty: the shoot folder itself
        std::string photo;
        std::string sentence;
    };
    // The order matters: day2 is removed while the shoot folder still stands, so its sentence
    // names day2. The second case removes everything and has to come last.
    const std::vector<Case> cases = {
        {"day2", "day2/IMG_0002.JPG", "The folder " + folder + "/day2 is gone"},
        {"", "day1/IMG_0001.JPG", "The shoot folder " + folder + " is gone"},
    };
    for (const Case& c : cases) {
        fs::remove_all(fs::path(folder) / c.gone);
        // The requests run in the order listed. In the first case the batch also names a day1
        // photo whose folder is still there: one photo without its folder refuses the whole batch.
        std::vector<testing::Answer> answers = {
            action(c.photo, "selected"),
            rate(c.photo, 3),
            album(c.photo, "Family"),
            batch(json::Array{json::Object{{"path", "day1/IMG_0001.JPG"}, {"status", "ignored"}},
                              json::Object{{"path", c.photo}, {"status", "selected"}}}),
        };
        for (const testing::Answer& answer : answers) {
            EXPECT_EQ(answer.status, 409) << answer.body;
            EXPECT_NE(message(answer).find(c.sentence), std::string::npos) << message(answer);
            EXPECT_NE(message(answer).find("was not made"), std::string::npos) << message(answer);
        }
        EXPECT_FALSE(fs::exists(fs::path(folder) / (c.gone.empty() ? "." : c.gone))) << "made again: " << c.gone;
        // The document is read after the shoot folder itself has been removed, so this check
        // relies on its being stored elsewhere.
        EXPECT_EQ(read_text(file()), before);
    }
}

TEST_F(PhotosApi, SimultaneousChangesOfOneProjectAreAllKept) {
    // 48 divides by both 3 and 4, so each of the three kinds of change gets 16 photos and each of
    // the four albums gets 4.
    constexpr int PHOTOS = 48;
    json::Object photos;
    for (int i = 0; i < PHOTOS; ++i) photos["p" + std::to_string(i) + ".jpg"] = json::Object{{"status", "pending"}};
    store(json::to_compact_text(photos));

    std::vector<std::thread> clients;
    // Sized before the threads start: each thread writes only its own element, so no lock is
    // needed and nothing is moved.
    std::vector<int> statuses(PHOTOS);
    for (int i = 0; i < PHOTOS; ++i) {
        // i is copied because the loop goes on changing it. The rest is taken by reference and
        // outlives the threads, which are joined below.
        clients.emplace_back([&, i] {
            testing::TestServer* target = server.get();
            httplib::Client client("127.0.0.1", target->port());
            json::Object body{{"project_dir", folder}, {"photo_path", "p" + std::to_string(i) + ".jpg"}};
            std::string path = "/api/photos/action";
            // Remainder 0 selects, 1 adds to an album and 2 ignores. Photo 7 goes to "Album 3", as
            // 7 % 4 is 3.
            if (i % 3 == 1) {
                path = "/api/photos/album";
                body["album_name"] = "Album " + std::to_string(i % 4);
            } else {
                body["status"] = i % 3 == 0 ? "selected" : "ignored";
            }
            auto result = client.Post(path, json::to_compact_text(body), "application/json");
            // A request with no answer is kept as -1 and so fails the check for 200 after the
            // join.
            statuses[i] = result ? result->status : -1;
        });
    }
    for (auto& client : clients) client.join();
    json::Value document = stored();
    for (int i = 0; i < PHOTOS; ++i) {
        EXPECT_EQ(statuses[i], 200) << i;
        const json::Value& photo = document.at("photos").at("p" + std::to_string(i) + ".jpg");
        // Adding to an album also selects, so only remainder 2 ends as "ignored".
        EXPECT_EQ(photo.at("status"), i % 3 == 2 ? "ignored" : "selected") << i;
        if (i % 3 == 1) {
            EXPECT_EQ(photo.at("albums"), json::Array{json::Value("Album " + std::to_string(i % 4))}) << i;
        }
    }
    // Albums 0 to 3 join the "Default Album" that store() wrote. A change lost to another write
    // would leave fewer, or a photo still "pending".
    EXPECT_EQ(document.at("albums").as_object().size(), 5u);
}

TEST_F(PhotosApi, BadDocumentsAndBodiesLeaveTheFileAsItWas) {
    struct Case {
        std::string text;
        int status;
        std::string detail_start;
    };
    // In turn: an empty file, JSON cut short, a byte that is not valid UTF-8, a list at the top,
    // and a photo record that is text. An empty detail_start matches any message, so for the last
    // three only the status and the untouched file are checked.
    for (const Case& bad : std::vector<Case>{
             {"", 500, "Failed to update photo state on disk: "},
             {"{\"photos\": ", 500, "Failed to update photo state on disk: "},
             {"{\"photos\": {\"a.jpg\": {\"status\": \"\xff\"}}}", 500, ""},
             {"[1]", 500, ""},
             {R"({"photos": {"a.jpg": "selected"}})", 500, ""},
         }) {
        write_text(file(), bad.text);
        testing::Answer answer = action("a.jpg", "selected");
        EXPECT_EQ(answer.status, bad.status) << bad.text;
        // rfind() with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(message(answer).rfind(bad.detail_start, 0), 0u) << message(answer);
        EXPECT_EQ(read_text(file()), bad.text);
    }
    // The same empty file again, since batch and album changes each have their own opening
    // sentence.
    write_text(file(), "");
    EXPECT_EQ(message(batch({})).rfind("Failed to batch update photo states: ", 0), 0u);
    EXPECT_EQ(message(album("a.jpg", "A")).rfind("Failed to update album assignment on disk: ", 0), 0u);

    // albums holds text instead of a list. Neither adding nor removing may repair or replace it,
    // although its text equals the album's name.
    store(R"({"a.jpg": {"status": "pending", "albums": "Family"}})");
    std::string before = read_text(file());
    EXPECT_EQ(album("a.jpg", "Family").status, 500);
    EXPECT_EQ(album("a.jpg", "Family", "remove").status, 500);
    EXPECT_EQ(read_text(file()), before);

    // Wrong in turn: actions is no list, an item lacks its status, a path is a number, actions is
    // absent, and the body is no object. The second is used again below by its index.
    std::vector<json::Value> bodies{
        json::Object{{"project_dir", folder}, {"actions", "all"}},
        json::Object{{"project_dir", folder}, {"actions", json::Array{json::Object{{"path", "a.jpg"}}}}},
        json::Object{{"project_dir", folder}, {"actions", json::Array{json::Object{{"path", 1}, {"status", "x"}}}}},
        json::Object{{"project_dir", folder}},
        json::Array{},
    };
    for (const json::Value& body : bodies) {
        testing::Answer answer = server->post("/api/photos/batch-action", body);
        EXPECT_EQ(answer.status, 422) << json::to_compact_text(body);
    }
    testing::Answer located = server->post("/api/photos/batch-action", bodies[1]);
    EXPECT_EQ(located.json().at("detail").at(0).at("loc"), parse_plain(R"(["body", "actions", 0, "status"])"));
    EXPECT_EQ(server->post("/api/photos/action", json::Object{{"project_dir", folder}, {"photo_path", "a.jpg"}}).status,
              422);
    EXPECT_EQ(server->post("/api/photos/album", json::Object{{"project_dir", folder}, {"photo_path", "a.jpg"},
                                                             {"album_name", 3}})
                  .status,
              422);
    EXPECT_EQ(read_text(file()), before);
}

// The actions are checked item by item once the flat fields are valid; each problem names
// its item's position and field, and a text with a NUL character is refused like a flat one.
TEST_F(PhotosApi, BatchProblemsNameTheirPlaces) {
    struct Case {
        json::Object body;
        int status;
        std::string detail;
    };
    auto with_actions = [&](json::Value actions) { return json::Object{{"project_dir", folder}, {"actions", actions}}; };
    // The second case has two bad items and both are reported, in order. In the third, project_dir
    // is missing and actions is no list, yet only project_dir is named, because the flat fields
    // come first. The last gives the length 6, since a plain literal would end at the NUL; it is
    // answered with 400 and a sentence instead of a list.
    const std::vector<Case> cases{
        {with_actions("all"), 422,
         R"([{"type":"list_type","loc":["body","actions"],"msg":"Input should be a valid list","input":"all"}])"},
        {with_actions(json::Array{json::Object{{"path", "a.jpg"}}, json::Object{{"path", 1}, {"status", "x"}}}), 422,
         R"([{"type":"missing","loc":["body","actions",0,"status"],"msg":"Field required"},)"
         R"({"type":"string_type","loc":["body","actions",1,"path"],"msg":"Input should be a valid string","input":1}])"},
        {json::Object{{"actions", "all"}}, 422,
         R"([{"type":"missing","loc":["body","project_dir"],"msg":"Field required"}])"},
        {with_actions(json::Array{json::Object{{"path", std::string("a\0.jpg", 6)}, {"status", "x"}}}), 400,
         R"("'path' must not contain a NUL character.")"},
    };
    store(R"({"a.jpg": {"status": "pending"}})");
    std::string before = read_text(file());
    for (const Case& refused : cases) {
        testing::Answer answer = server->post("/api/photos/batch-action", refused.body);
        EXPECT_EQ(answer.status, refused.status) << answer.body;
        // Compared as compact JSON text, which is why the expected sentence carries its own quotes
        // and the order of members counts.
        EXPECT_EQ(json::to_compact_text(answer.json().at("detail")), refused.detail);
    }
    EXPECT_EQ(read_text(file()), before);
}

// One request carries changes of every kind, made in order in one write; photos the
// document does not hold are skipped and counted, a path listed twice counts twice.
TEST_F(PhotosApi, ChangesOfEveryKindGoInOneWrite) {
    store(TWO_PHOTOS);
    // b.jpg is changed four times and the day1 photo once, which gives 5 updated; gone.jpg is the
    // one skipped. Adding to Trip selects b.jpg, and the final removal leaves it only in Default
    // Album. A change without an action adds.
    json::Array changes{
        json::Object{{"path", "b.jpg"}, {"mark", "album"}, {"value", "Trip"}},
        json::Object{{"path", "b.jpg"}, {"mark", "rating"}, {"value", 3}},
        json::Object{{"path", "gone.jpg"}, {"mark", "status"}, {"value", "selected"}},
        json::Object{{"path", "day1/IMG_0001.JPG"}, {"mark", "status"}, {"value", "Selected"}},
        json::Object{{"path", "b.jpg"}, {"mark", "album"}, {"value", "Default Album"}},
        json::Object{{"path", "b.jpg"}, {"mark", "album"}, {"value", "Trip"}, {"action", "remove"}},
    };
    testing::Answer answer =
        server->post("/api/photos/changes", json::Object{{"project_dir", folder}, {"changes", changes}});
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(message(answer), "Batch update complete: 5 updated, 1 skipped.");
    EXPECT_FALSE(answer.header("ETag").empty());
    json::Value document = stored();
    const json::Value& b = document.at("photos").at("b.jpg");
    EXPECT_EQ(b.at("status"), "selected");
    EXPECT_EQ(b.at("rating"), 3);
    EXPECT_EQ(b.at("albums"), (json::Array{"Default Album"}));
    EXPECT_EQ(document.at("photos").at("day1/IMG_0001.JPG").at("status"), "Selected");
    // Trip stays in the album map although its only photo was taken out within the same request.
    EXPECT_EQ(keys_of(document.at("albums")), (std::vector<std::string>{"Default Album", "Trip"}));
    // The answer holds each changed photo once, with its final record as stored, however many
    // changes it had; the skipped photo is absent.
    EXPECT_EQ(answer.json().at("photos"), (json::Object{{"b.jpg", b}, {"day1/IMG_0001.JPG", document.at("photos").at("day1/IMG_0001.JPG")}}));
}

// Each change's value is checked for its kind, and its problem names its place; a refused
// request writes nothing.
TEST_F(PhotosApi, ChangeValuesAreCheckedForTheirKind) {
    struct Case {
        json::Object change;
        int status;
        std::string detail;
    };
    // The value's type depends on the mark: "4" is refused for a rating because text is not
    // converted, and 1 is refused for a status because it is no text. Index 1 appears throughout
    // because a valid change is sent ahead of each bad one.
    const std::vector<Case> cases{
        {{{"path", "a.jpg"}, {"mark", "colour"}, {"value", "red"}}, 422,
         R"([{"type":"literal_error","loc":["body","changes",1,"mark"],"msg":"Input should be 'status', 'rating' or 'album'","input":"colour"}])"},
        {{{"path", "a.jpg"}, {"mark", "rating"}, {"value", "4"}}, 422,
         R"([{"type":"int_type","loc":["body","changes",1,"value"],"msg":"Input should be a valid integer","input":"4"}])"},
        {{{"path", "a.jpg"}, {"mark", "rating"}, {"value", 6}}, 422,
         R"([{"type":"less_than_equal","loc":["body","changes",1,"value"],"msg":"Input should be less than or equal to 5","input":6}])"},
        {{{"path", "a.jpg"}, {"mark", "status"}, {"value", 1}}, 422,
         R"([{"type":"string_type","loc":["body","changes",1,"value"],"msg":"Input should be a valid string","input":1}])"},
        {{{"path", "a.jpg"}, {"mark", "album"}, {"value", std::string("A\0B", 3)}}, 400,
         R"("'value' must not contain a NUL character.")"},
    };
    store(R"({"a.jpg": {"status": "pending"}})");
    std::string before = read_text(file());
    for (const Case& refused : cases) {
        // The valid change goes first, so the file would show "ignored" if changes were written
        // before all of them had been checked.
        json::Array changes{json::Object{{"path", "a.jpg"}, {"mark", "status"}, {"value", "ignored"}}, refused.change};
        testing::Answer answer =
            server->post("/api/photos/changes", json::Object{{"project_dir", folder}, {"changes", changes}});
        EXPECT_EQ(answer.status, refused.status) << answer.body;
        EXPECT_EQ(json::to_compact_text(answer.json().at("detail")), refused.detail);
    }
    EXPECT_EQ(read_text(file()), before);
}

}  // namespace
}  // namespace orvane
