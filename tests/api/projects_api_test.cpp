// Creating, loading, saving and closing projects over the real application.
#include "config.hpp"
#include "models/project_models.hpp"
#include "services/project/document_store.hpp"
#include "services/project/project_service.hpp"
#include "services/project/recent_service.hpp"
#include "services/project/settings_service.hpp"
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::keys_of;
using testing::parse_plain;
using testing::project_file_of;
using testing::read_text;
using testing::with_query;
using testing::write_text;

// Used with regex_match, so the whole text must fit: seconds with either no fraction or exactly
// six digits, then Z. "2024-05-01T10:20:30Z" fits; "old", the marker the save test plants, does
// not.
const std::regex TIMESTAMP(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{6})?Z)");
// Compared as a list with keys_of, so the order counts as well as the names. An optional member
// such as left_out_files or repaired_selection makes the comparison fail unless a test adds it.
const std::vector<std::string> DETAILS_KEYS{"project_name", "source_directory", "created_at", "settings",
                                            "albums",       "photos_count",     "photos",     "source_dir_exists"};

// GoogleTest builds a new fixture object for each test, so each gets its own server. Requests go
// through the HTTP helpers, while the results are mostly checked behind the server's back, in the
// stored document, the recent list and the settings file.
class ProjectsApi : public ::testing::Test {
protected:
    void SetUp() override {
        // The app data is cleared before the server starts. Tests below expect an empty recent
        // list and no active project unless they create or load one, so leftovers of an earlier
        // test would break them.
        testing::clear_appdata();
        server = testing::start_orvane();
    }

    // The folder goes out exactly as it is written, so a trailing slash or an empty path reaches
    // the server unchanged; some tests rely on that.
    testing::Answer create(const fs::path& folder, const std::string& name = "Trip") {
        return server->post("/api/projects", json::Object{{"project_name", name}, {"source_directory", folder.string()}});
    }
    // The same endpoint takes a project folder or the path of a picked JSON file, so `source` may
    // be either.
    testing::Answer load(const std::string& source) {
        return server->get(with_query("/api/projects/load", "source_directory", source));
    }
    // A whole-document save, with If-Match when `if_match` is not empty.
    testing::Answer save(const fs::path& folder, const std::string& if_match) {
        // Neither created_at nor is_manual is sent. The one photo is marked "ignored", so a test
        // that had it "selected" before can tell from the status whether this save went through.
        json::Object document{{"source_directory", folder.string()}, {"project_name", "Trip"},
                              {"settings", json::Object()}, {"albums", json::Object()},
                              {"photos", json::Object{{"a.jpg", json::Object{{"status", "ignored"}}}}}};
        httplib::Headers headers;
        // Without the header the save is unconditional, which is how the tests below overwrite a
        // document whatever its revision.
        if (!if_match.empty()) headers.emplace("If-Match", if_match);
        return server->send("POST", "/api/projects/save", json::to_compact_text(document), "application/json", headers);
    }
    // Fits answers whose detail is a text. The 422 for wrong album values carries an array there,
    // so that test reads the JSON directly.
    static std::string detail(const testing::Answer& answer) { return std::string(answer.json().at("detail").as_string()); }
    // Built anew on each call over the manifest file, so it shows what the server has written by
    // then.
    static json::Array recent() { return RecentService(config::paths().projects_manifest_file).get_recent_projects(); }
    // Holds no value while no project is active, which is what the EXPECT_FALSE checks on it rely
    // on.
    static std::optional<std::string> active_project() {
        return SettingsService(config::paths().settings_file).get_settings().active_project_path;
    }

    std::unique_ptr<testing::TestServer> server;
};

// With the standard camera formats; the scan names the photo file it leaves out.
TEST_F(ProjectsApi, CreationScansTheFolderAndWritesTheDocumentInItsOrder) {
    fs::path folder = testing::make_folder("Shoot");
    // Each name tests one rule of the scan: extensions match in any case, a hidden file with a
    // real extension counts, ".jpg" alone does not, subfolders are entered, and Node_Modules and
    // hidden folders are skipped. The files are empty, so they are taken by name and not by
    // content.
    for (const char* name : {"IMG_1.JPG", "raw.CR2", "scan.tif", ".cover.jpg", ".jpg", "sub/a.jpeg",
                             "Node_Modules/b.png", ".cache/c.png"})
        write_text(folder / name, "");
    models::ProjectSettingsModel standard;
    standard.camera_formats = "standard";
    // Must come before the creation, since the saved camera formats decide what the scan takes.
    // With "standard", raw.CR2 is taken and scan.tif is left out.
    SettingsService(config::paths().settings_file).save_settings(standard);

    testing::Answer answer = create(folder);
    ASSERT_EQ(answer.status, 200) << answer.body;
    json::Value details = answer.json();
    std::vector<std::string> keys = DETAILS_KEYS;
    // The extra member comes after the usual ones.
    keys.push_back("left_out_files");
    EXPECT_EQ(keys_of(details), keys);
    // Only scan.tif is reported. The PNG files in the skipped folders and the bare ".jpg" are not
    // counted as left out.
    EXPECT_EQ(details.at("left_out_files"),
              parse_plain(R"([{"format": "TIF", "count": 1, "taken_by_every_format": true}])"));
    EXPECT_EQ(details.at("photos_count"), 4);
    EXPECT_EQ(details.at("source_dir_exists"), true);
    EXPECT_EQ(details.at("albums"), parse_plain(R"({"Default Album": {"color": "#1DB99A"}})"));
    std::vector<std::string> photos = keys_of(details.at("photos"));
    // The order of the scan is not part of the check, so the names are sorted first; byte order
    // puts "." before "I" before "r" before "s".
    std::sort(photos.begin(), photos.end());
    EXPECT_EQ(photos, (std::vector<std::string>{".cover.jpg", "IMG_1.JPG", "raw.CR2", "sub/a.jpeg"}));

    json::Value stored = testing::stored_document(folder.string());
    // The file keeps photos ahead of albums, unlike the answer, and has none of the members worked
    // out for the answer: photos_count, source_dir_exists and left_out_files.
    EXPECT_EQ(keys_of(stored), (std::vector<std::string>{"project_name", "source_directory", "created_at", "settings",
                                                         "photos", "albums"}));
    EXPECT_EQ(stored.at("source_directory"), json::Value(folder.string()));
    EXPECT_TRUE(std::regex_match(std::string(stored.at("created_at").as_string()), TIMESTAMP));
    // Creation writes a full set of settings, one for each field of the model, so a field added to
    // the model is expected in the file without changing this test.
    EXPECT_EQ(keys_of(stored.at("settings")).size(), models::ProjectSettingsModel::record().fields.size());
    EXPECT_TRUE(std::regex_match(std::string(stored.at("settings").at("last_saved_at").as_string()), TIMESTAMP));
    EXPECT_EQ(keys_of(stored.at("photos").at("IMG_1.JPG")), (std::vector<std::string>{"status", "albums", "metrics"}));
    EXPECT_EQ(keys_of(stored.at("photos").at("IMG_1.JPG").at("metrics")),
              (std::vector<std::string>{"blur_score", "eyes_open", "is_best_shot"}));

    json::Array entries = recent();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (json::Object{{"name", "Trip"}, {"path", folder.string()},
                                        {"project_file", project_file_of(folder.string()).string()}}));
    // Creating a project also makes it the active one, with the folder written as it was sent.
    EXPECT_EQ(active_project(), folder.string());
}

TEST_F(ProjectsApi, CreationOnAFileOrMissingFolderWritesNothing) {
    fs::path folder = testing::make_folder("NotAFolder");
    write_text(folder / "file.jpg", "");
    // A path that exists but is a file gets the same refusal as one that does not exist.
    for (const fs::path& source : {folder / "file.jpg", folder / "missing"}) {
        testing::Answer answer = create(source);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(detail(answer), "Source directory '" + source.string() + "' does not exist.");
        EXPECT_FALSE(fs::exists(project_file_of(source.string())));
    }
    // An empty source_directory passes the check of the body's shape, which would answer 422, and
    // is refused with 400 like the other bad folders.
    EXPECT_EQ(create(fs::path()).status, 400);
    EXPECT_TRUE(recent().empty());
}

// A folder with no photo Orvane can read is not made a project; the answer names the
// photo files it holds and what would take them.
TEST_F(ProjectsApi, AFolderWithoutAReadablePhotoIsNotMadeAProject) {
    fs::path folder = testing::make_folder("NoPhotos");
    models::ProjectSettingsModel standard;
    // CR3 has to be outside the chosen formats for the third case below, whose message offers
    // turning on every format.
    standard.camera_formats = "standard";
    SettingsService(config::paths().settings_file).save_settings(standard);
    struct Case {
        std::vector<std::string> files;
        std::string said;
    };
    const std::string none = "No photo Orvane can read is in '" + folder.string() + "'.";
    // An empty folder and one with only a text file, a bare ".jpg" and a photo in a hidden folder
    // get the plain sentence. In the third case CR3, cr3 and CR3 are counted together as 3, apart
    // from the single JXL, which no setting would make readable.
    for (const Case& one : {
             Case{{}, none},
             Case{{"notes.txt", ".jpg", "sub/.hidden/a.jpg"}, none},
             Case{{"IMG_1.CR3", "IMG_2.cr3", "IMG_3.CR3", "art.jxl"},
                  none + " 3 CR3 files would be taken with every camera format turned on in the settings. 1 JXL file "
                         "cannot be read by Orvane."},
         }) {
        // The folder is rebuilt for each case, or the files of the case before would be scanned
        // too.
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const std::string& name : one.files) write_text(folder / name, "");
        testing::Answer answer = create(folder);
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(detail(answer), one.said);
        EXPECT_FALSE(fs::exists(project_file_of(folder.string())));
    }
    // Checked once after the loop, so it covers all the cases: a refused creation leaves both the
    // recent list and the active project alone.
    EXPECT_TRUE(recent().empty());
    EXPECT_FALSE(active_project());
}

TEST_F(ProjectsApi, CreationOnTheRootOrASystemFolderIsRefused) {
    // The link lies in an ordinary folder but leads to /proc, so it is refused only if the server
    // looks at where the path leads and not just at its text.
    fs::path link = testing::make_folder("links") / "to-proc";
    fs::create_directory_symlink("/proc", link);
    for (const std::string& folder : std::vector<std::string>{"/", "/proc", "/sys/kernel", "/dev", "/proc/self/", link.string()}) {
        // The text passes through fs::path and back unchanged, so the message is expected to quote
        // the folder as sent: "/proc/self/" with its slash, and the link by its own path rather
        // than its target.
        testing::Answer answer = create(folder);
        EXPECT_EQ(answer.status, 400) << folder;
        EXPECT_EQ(detail(answer), "Source directory '" + folder +
                                      "' is the file-system root or a system folder, not a folder of photos.");
        EXPECT_FALSE(fs::exists(project_file_of(folder))) << folder;
    }
    EXPECT_TRUE(recent().empty());
}

TEST_F(ProjectsApi, CreatingAgainReplacesTheProjectHoweverTheFolderIsWritten) {
    fs::path folder = testing::make_folder("Again");
    write_text(folder / "a.jpg", "");
    ASSERT_EQ(create(folder, "First").status, 200);
    // Moves the photo off "pending", so that the check after the second creation can tell a fresh
    // document from one that kept the old photo states.
    server->post("/api/photos/action", json::Object{{"project_dir", folder.string()}, {"photo_path", "a.jpg"},
                                                    {"status", "selected"}});
    std::string other_spelling = folder.string() + "/";
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char can hold for bytes outside ASCII.
    for (char& c : other_spelling) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The upper-cased folder does not exist on this case-sensitive system; the original
    // does, written with a trailing separator.
    EXPECT_EQ(project_file_of(other_spelling), project_file_of(folder.string()));
    ASSERT_EQ(create(folder.string() + "/", "Second").status, 200);
    json::Value stored = testing::stored_document(folder.string());
    EXPECT_EQ(stored.at("project_name"), "Second");
    // The photo is back at "pending": creating again starts from a new scan and carries nothing
    // over from the mark made above.
    EXPECT_EQ(stored.at("photos").at("a.jpg").at("status"), "pending");
    // Exactly one entry in the store's directory means that both spellings led to the same file
    // and that writing it left no second file behind.
    fs::path store = project_file_of(folder.string()).parent_path();
    EXPECT_EQ(std::distance(fs::directory_iterator(store), fs::directory_iterator()), 1);
}

TEST_F(ProjectsApi, LoadingMigratesALegacyFileWithItsTimesAndPermissions) {
    fs::path folder = testing::make_folder("Legacy");
    // Legacy projects lie inside the photo folder itself, while project_file_of gives the place in
    // the store.
    fs::path legacy = folder / ".orvane" / "project.json";
    // The old shape lists album names in an array and keeps their colours in a separate
    // album_colors object. The text is built by hand so that it can be compared byte for byte
    // after the copy.
    write_text(legacy, R"({"project_name": "Old", "source_directory": ")" + folder.string() +
                           R"(", "created_at": "2024-05-01T10:20:30Z", "settings": {"theme": "dark"},
                           "photos": {"a.jpg": {"status": "selected", "albums": ["Family"]}},
                           "albums": ["Family"], "album_colors": {"Family": "#123456"}})");
    // Read and write for the owner and read for the group: an unusual enough mode to show that it
    // was copied rather than left at a default.
    fs::permissions(legacy, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Two days back, so a copied time cannot be mistaken for the moment of copying.
    fs::last_write_time(legacy, fs::file_time_type::clock::now() - std::chrono::hours(48));
    std::string legacy_text = read_text(legacy);

    ::testing::internal::CaptureStdout();
    // The capture spans just this request and is ended before the first ASSERT. An ASSERT that
    // leaves the test early would otherwise keep standard output captured.
    testing::Answer answer = load(folder.string());
    std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(answer.status, 200) << answer.body;
    fs::path file = project_file_of(folder.string());
    // Searched anywhere in the output, so other lines printed during the load do not matter.
    EXPECT_NE(printed.find("Successfully migrated project config from '" + legacy.string() + "' to '" +
                           file.string() + "'"),
              std::string::npos)
        << printed;

    // The copy is the legacy file as it was, not yet repaired; the answer is repaired.
    EXPECT_EQ(read_text(file), legacy_text);
    EXPECT_EQ(read_text(legacy), legacy_text);
    EXPECT_EQ(fs::status(file).permissions(), fs::status(legacy).permissions());
    // Compares the times of both files, so the loading must not touch the legacy file's time
    // either.
    EXPECT_EQ(fs::last_write_time(file), fs::last_write_time(legacy));
    json::Value details = answer.json();
    EXPECT_EQ(details.at("project_name"), "Old");
    EXPECT_EQ(details.at("created_at"), "2024-05-01T10:20:30Z");
    // The album list and album_colors are joined into one object that maps each name to its
    // colour.
    EXPECT_EQ(details.at("albums"), parse_plain(R"({"Family": {"color": "#123456"}})"));
    EXPECT_EQ(details.at("photos").at("a.jpg").at("albums"), json::Array{"Family"});
    EXPECT_EQ(details.at("settings").at("theme"), "dark");
    // The legacy settings name only a theme. The missing language is filled in for the answer,
    // while the copied file stays without it, as the text comparison above shows.
    EXPECT_EQ(details.at("settings").at("language"), "en");
    EXPECT_EQ(active_project(), folder.string());
    EXPECT_EQ(recent().at(0).at("name"), "Old");
}

TEST_F(ProjectsApi, LoadingFailuresAnswerTheirTexts) {
    fs::path folder = testing::make_folder("Broken");
    // The path is worked out from the folder alone, so it is known before a project exists; the
    // cases below plant their files there.
    fs::path file = project_file_of(folder.string());

    testing::Answer none = load(folder.string());
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(detail(none), "No project found in source directory '" + folder.string() + "'.");

    // A file with nothing but white space counts as empty, not as corrupted JSON.
    write_text(file, " \n ");
    testing::Answer empty = load(folder.string());
    EXPECT_EQ(empty.status, 404);
    EXPECT_EQ(detail(empty), "Project configuration file at '" + file.string() + "' is empty.");

    // Cut off in the middle of the object, so the parser itself fails.
    write_text(file, "{\"project_name\": ");
    ::testing::internal::CaptureStdout();
    testing::Answer corrupted = load(folder.string());
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(corrupted.status, 404);
    // rfind with position 0 can match only at the start, which makes it a prefix test. What
    // follows is the parser's own wording and is left open.
    EXPECT_EQ(detail(corrupted).rfind("Project configuration file is corrupted: ", 0), 0u) << detail(corrupted);
    EXPECT_EQ(printed.rfind("Corrupted project file detected at '" + file.string() + "': ", 0), 0u) << printed;

    // The byte 0xFF cannot occur in UTF-8. This is answered with 500, whereas broken JSON syntax
    // gives 404.
    write_text(file, "{\"project_name\": \"\xff\"}");
    testing::Answer not_utf8 = load(folder.string());
    EXPECT_EQ(not_utf8.status, 500);
    EXPECT_EQ(detail(not_utf8).rfind("Failed to load workspace project: ", 0), 0u) << detail(not_utf8);

    // All of these parse as JSON but have a wrong shape: an array at the top, photos as an array,
    // a photo that is a number, settings that are a number. Loading must fail without rewriting
    // the file.
    for (const char* shape : {"[1, 2]", R"({"project_name": "x", "source_directory": "y", "photos": []})",
                              R"({"project_name": "x", "source_directory": "y", "photos": {"a": 1}})",
                              R"({"project_name": "x", "source_directory": "y", "photos": {}, "settings": 3})"}) {
        write_text(file, shape);
        testing::Answer answer = load(folder.string());
        EXPECT_EQ(answer.status, 500) << shape;
        EXPECT_EQ(read_text(file), shape);
    }
    // The rest of the document is well formed, so the name alone causes the failure, and number,
    // null and array get the same message.
    for (const char* name : {"5", "null", "[\"x\"]"}) {
        write_text(file, std::string(R"({"project_name": )") + name + R"(, "source_directory": "y", "photos": {}})");
        ::testing::internal::CaptureStdout();
        testing::Answer answer = load(folder.string());
        std::string logged = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(answer.status, 500) << name;
        EXPECT_EQ(detail(answer), "Failed to load workspace project: The project document's 'project_name' is not a text.");
        EXPECT_EQ(logged.rfind("Error in /projects/load route:", 0), 0u) << logged;
    }
    // With no source_directory in the query at all, the request is refused before any project is
    // looked for.
    EXPECT_EQ(server->get("/api/projects/load").status, 422);
    // Covers all the failures above: none of them may enter the folder in the recent list.
    EXPECT_TRUE(recent().empty());
}

TEST_F(ProjectsApi, APickedFileIsImportedIntoTheStoreAndLeftUnchanged) {
    fs::path folder = testing::make_folder("Picked");
    // The upper-case extension shows that a picked file is recognised whatever the case of
    // ".json".
    fs::path picked = testing::make_folder("elsewhere") / "mine.JSON";
    // Has a null created_at, no settings, and a selected photo that names no album, so the import
    // has something to fill in at each of these places.
    std::string text = R"({"project_name": "Mine", "source_directory": ")" + folder.string() +
                       R"(", "created_at": null, "photos": {"a.jpg": {"status": "selected"}}, "albums": {}})";
    write_text(picked, text);

    testing::Answer answer = load(picked.string());
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(read_text(picked), text);
    json::Value details = answer.json();
    // The project belongs to the folder named inside the document, not to the folder the file was
    // picked from.
    EXPECT_EQ(details.at("source_directory"), json::Value(folder.string()));
    // The answer gets a real time although the document says null; the stored copy keeps the null.
    EXPECT_TRUE(std::regex_match(std::string(details.at("created_at").as_string()), TIMESTAMP));
    EXPECT_EQ(recent().at(0).at("path"), json::Value(folder.string()));

    json::Value stored = testing::stored_document(folder.string());
    // The copy follows the picked file's own order, with the missing settings added at the end.
    EXPECT_EQ(keys_of(stored), (std::vector<std::string>{"project_name", "source_directory", "created_at", "photos",
                                                         "albums", "settings"}));
    EXPECT_TRUE(stored.at("created_at").is_null());
    // The picked document has no albums at all, so the selected photo goes to "Default Album", and
    // this is already in the stored file.
    EXPECT_EQ(stored.at("photos").at("a.jpg").at("albums"), json::Array{"Default Album"});
    // The stored settings are an empty object; the defaults are not written out.
    EXPECT_EQ(stored.at("settings"), json::Object());
    // Loading from the store afterwards keeps the null creation time in the file.
    EXPECT_EQ(load(folder.string()).status, 200);
    EXPECT_TRUE(testing::stored_document(folder.string()).at("created_at").is_null());
}

TEST_F(ProjectsApi, PickedFileFailures) {
    fs::path place = testing::make_folder("picks");
    write_text(place / "empty.json", "  ");
    write_text(place / "bad.json", "{oops");
    // Valid JSON, but without the .json extension, so the path is treated as a folder to search
    // and gets the "No project found" text instead of the invalid pick text.
    write_text(place / "project.txt", "{}");

    ::testing::internal::CaptureStdout();
    testing::Answer empty = load((place / "empty.json").string());
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(empty.status, 404);
    EXPECT_EQ(detail(empty), "Custom project file is invalid: Project configuration file is empty.");
    EXPECT_NE(printed.find("Failed to load custom project file: Project configuration file is empty."),
              std::string::npos);

    testing::Answer bad = load((place / "bad.json").string());
    EXPECT_EQ(bad.status, 404);
    EXPECT_EQ(detail(bad).rfind("Custom project file is invalid: ", 0), 0u);

    testing::Answer text_file = load((place / "project.txt").string());
    EXPECT_EQ(text_file.status, 404);
    EXPECT_EQ(detail(text_file), "No project found in source directory '" + (place / "project.txt").string() + "'.");

    // A JSON file that is not a project is refused as an invalid pick, whatever it holds.
    for (const std::string& content : {std::string(R"({"project_name": "x", "photos": {}})"), std::string("[]"),
                                      std::string(R"("x")"), std::string(R"({"source_directory": 5})"),
                                      std::string("{\"source_directory\": \"/p\xff\"}")}) {
        write_text(place / "other.json", content);
        testing::Answer other = load((place / "other.json").string());
        EXPECT_EQ(other.status, 404) << content;
        EXPECT_EQ(detail(other).rfind("Custom project file is invalid: ", 0), 0u) << content;
        EXPECT_EQ(read_text(place / "other.json"), content);
    }
    EXPECT_EQ(read_text(place / "bad.json"), "{oops");
}

TEST_F(ProjectsApi, SaveWritesItsOwnOrderAndStampsManualSaves) {
    fs::path folder = testing::make_folder("Saved");
    // The members are deliberately in another order than the one expected in the file, and
    // created_at is left out.
    json::Object body{
        {"photos", json::Object{{"a.jpg", json::Object{{"status", "selected"}}}}},
        {"is_manual", true},
        {"albums", json::Object{{"Family", json::Object{{"color", "#123456"}, {"x", 1}}}}},
        {"settings", json::Object{{"custom_key", 1}, {"last_saved_at", "old"}, {"theme", "dark"}}},
        {"project_name", "Saved"},
        {"source_directory", folder.string()},
    };
    testing::Answer answer = server->post("/api/projects/save", body);
    ASSERT_EQ(answer.status, 200) << answer.body;
    json::Value stored = testing::stored_document(folder.string());
    EXPECT_EQ(keys_of(stored), (std::vector<std::string>{"source_directory", "project_name", "created_at", "settings",
                                                         "albums", "photos"}));
    // A save does not make up a creation time: when the body has none, null is stored.
    EXPECT_TRUE(stored.at("created_at").is_null());
    // Settings pass through as sent: the unknown key stays, the order is kept, and no defaults are
    // added.
    EXPECT_EQ(keys_of(stored.at("settings")), (std::vector<std::string>{"custom_key", "last_saved_at", "theme"}));
    // Because is_manual is true, the "old" in the body has been replaced by a real time.
    EXPECT_TRUE(std::regex_match(std::string(stored.at("settings").at("last_saved_at").as_string()), TIMESTAMP));
    EXPECT_EQ(keys_of(answer.json()), (std::vector<std::string>{"status", "message", "data"}));
    EXPECT_EQ(answer.json().at("message"), "Project saved successfully.");
    EXPECT_EQ(answer.json().at("data"), stored);

    // False and null both mean a save that is not manual. The settings must come back equal to the
    // body's, which includes last_saved_at still being "old".
    for (const json::Value& manual : {json::Value(false), json::Value(nullptr)}) {
        body["is_manual"] = manual;
        body["created_at"] = "2024-05-01T10:20:30Z";
        ASSERT_EQ(server->post("/api/projects/save", body).status, 200);
        json::Value again = testing::stored_document(folder.string());
        EXPECT_EQ(again.at("settings"), body.at("settings"));
        EXPECT_EQ(again.at("created_at"), "2024-05-01T10:20:30Z");
    }
    // The flag may also be missing altogether.
    body.erase("is_manual");
    ASSERT_EQ(server->post("/api/projects/save", body).status, 200);
    // Saving only writes the document; unlike creating and loading, it neither lists the project
    // as recent nor makes it active.
    EXPECT_TRUE(recent().empty());
    EXPECT_FALSE(active_project());
}

TEST_F(ProjectsApi, SaveRefusesBodiesOfTheWrongShapeAndKeepsTheFile) {
    fs::path folder = testing::make_folder("Kept");
    write_text(folder / "a.jpg", "");
    ASSERT_EQ(create(folder).status, 200);
    std::string before = read_text(project_file_of(folder.string()));
    // A body that would be accepted, so each break below has a single cause for its refusal.
    json::Object valid{{"source_directory", folder.string()}, {"project_name", "K"}, {"settings", json::Object()},
                       {"albums", json::Object()}, {"photos", json::Object()}};
    // One wrong field at a time: album values that are not objects, an array or a text where an
    // object belongs, null settings, a number as name or creation time, and a flag that is not a
    // truth value.
    std::vector<std::pair<std::string, json::Value>> breaks{
        {"albums", json::Object{{"A", "#123456"}}}, {"albums", json::Array()}, {"photos", "all"},
        {"settings", nullptr}, {"project_name", 5}, {"created_at", 5}, {"is_manual", "perhaps"}};
    for (const auto& [field, value] : breaks) {
        json::Object body = valid;
        body[field] = value;
        testing::Answer answer = server->post("/api/projects/save", body);
        EXPECT_EQ(answer.status, 422) << field << " " << answer.body;
    }
    json::Object missing = valid;
    missing.erase("photos");
    EXPECT_EQ(server->post("/api/projects/save", missing).status, 422);
    json::Object album_values = valid;
    // "A" is fine, while "B" and "C" are not. The answer must list both wrong ones in order, each
    // with its path and its input, and leave "A" out.
    album_values["albums"] = json::Object{{"A", json::Object()}, {"B", 3}, {"C", "#123456"}};
    EXPECT_EQ(json::to_compact_text(server->post("/api/projects/save", album_values).json().at("detail")),
              R"([{"type":"dict_type","loc":["body","albums","B"],"msg":"Input should be a valid dictionary","input":3},)"
              R"({"type":"dict_type","loc":["body","albums","C"],"msg":"Input should be a valid dictionary",)"
              R"("input":"#123456"}])");
    // Sent as raw text, since the point is a body with a byte that is not UTF-8.
    EXPECT_EQ(server->send("POST", "/api/projects/save", "{\"source_directory\": \"\xff\"}", "application/json").status,
              422);
    // Compared once at the end, so a write by any of the refused saves would show, provided it
    // changed the text.
    EXPECT_EQ(read_text(project_file_of(folder.string())), before);
}

TEST_F(ProjectsApi, AStoredDocumentWithoutSettingsLoadsWithTheDefaults) {
    fs::path folder = testing::make_folder("NoSettings");
    fs::path file = project_file_of(folder.string());
    // Albums are missing as well as settings, so both have to come from defaults.
    std::string text = R"({"project_name": "N", "source_directory": ")" + folder.string() + R"(", "photos": {}})";
    write_text(file, text);
    testing::Answer answer = load(folder.string());
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.json().at("settings").at("theme"), "system");
    EXPECT_EQ(answer.json().at("albums"), parse_plain(R"({"Default Album": {"color": "#1DB99A"}})"));
    EXPECT_EQ(read_text(file), text);  // loading repairs in memory only
}

// The load puts selected photos that name no album into the fallback album, and says how
// many it put where; a load that repairs nothing answers as it always has.
TEST_F(ProjectsApi, TheLoadSaysHowManySelectedPhotosItPutIntoAnAlbum) {
    struct Case {
        std::string albums;
        std::string photos;
        std::string repaired;  // the answer's member, empty when it must be absent
    };
    // A selected photo with an empty album list. The first case also has one without the member,
    // which must be treated alike.
    const std::string loose = R"({"status": "selected", "albums": []})";
    // In the first case a.jpg and b.jpg are repaired, c.jpg already has an album and d.jpg is not
    // selected, so the count is 2. The second has no "Default Album", so its only album, "Trip",
    // takes the photo. In the third an ignored photo without albums needs no repair.
    const std::vector<Case> cases{
        {R"({"Default Album": {"color": "#1DB99A"}, "Trip": {"color": "#F59E0B"}})",
         R"({"a.jpg": )" + loose + R"(, "b.jpg": {"status": "selected"}, "c.jpg": {"status": "selected",
             "albums": ["Trip"]}, "d.jpg": {"status": "pending", "albums": []}})",
         R"({"album": "Default Album", "count": 2})"},
        {R"({"Trip": {"color": "#F59E0B"}})", R"({"a.jpg": )" + loose + "}", R"({"album": "Trip", "count": 1})"},
        {R"({"Trip": {"color": "#F59E0B"}})", R"({"a.jpg": {"status": "ignored", "albums": []}})", ""},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        // A folder for each case, so no project file from an earlier case is in the way.
        fs::path folder = testing::make_folder("Repaired" + std::to_string(index));
        write_text(project_file_of(folder.string()), R"({"project_name": "R", "source_directory": ")" +
                                                         folder.string() + R"(", "settings": {}, "albums": )" +
                                                         c.albums + R"(, "photos": )" + c.photos + "}");
        testing::Answer answer = load(folder.string());
        ASSERT_EQ(answer.status, 200) << answer.body;
        json::Value parsed = answer.json();
        // The reference points into `parsed`, which is why the JSON is kept in a named value
        // instead of being read straight from answer.json().
        const json::Object& details = parsed.as_object();
        if (c.repaired.empty()) {
            // The exact list of keys proves that repaired_selection is absent, not just empty.
            EXPECT_EQ(keys_of(parsed), DETAILS_KEYS) << index;
            continue;
        }
        ASSERT_TRUE(details.contains("repaired_selection")) << index;
        EXPECT_EQ(details.at("repaired_selection"), parse_plain(c.repaired)) << index;
        std::string album(details.at("repaired_selection").at("album").as_string());
        EXPECT_EQ(details.at("photos").at("a.jpg").at("albums"), json::Array{json::Value(album)}) << index;
        // Written once: the file holds the repair, and the next load finds nothing to repair
        // and leaves the file as it is.
        std::string written = read_text(project_file_of(folder.string()));
        EXPECT_EQ(parse_plain(written).at("photos").at("a.jpg").at("albums"), json::Array{json::Value(album)})
            << index;
        // The tag must be that of the file after the repair was written. With the older revision,
        // a save made right after this load would be refused as out of date.
        EXPECT_EQ(answer.header("ETag"), "\"" + *document_revision(project_file_of(folder.string())) + "\"") << index;
        testing::Answer again = load(folder.string());
        ASSERT_EQ(again.status, 200) << again.body;
        EXPECT_EQ(keys_of(again.json()), DETAILS_KEYS) << index;
        EXPECT_EQ(read_text(project_file_of(folder.string())), written) << index;
    }
}

TEST_F(ProjectsApi, CloseClearsTheActiveProjectEveryTime) {
    fs::path folder = testing::make_folder("Closing");
    write_text(folder / "a.jpg", "");
    testing::Answer created = create(folder);
    ASSERT_EQ(created.status, 200);
    EXPECT_EQ(created.json().at("photos_count"), 1);
    // Makes sure there is an active project to clear, or the loop would prove nothing.
    ASSERT_EQ(active_project(), folder.string());
    // The second round closes with no project active and must still succeed.
    for (int i = 0; i < 2; ++i) {
        testing::Answer answer = server->post("/api/projects/close", json::Object());
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, R"({"status":"success"})");
        EXPECT_FALSE(active_project());
    }
}

// Two windows on one project: a save made from a document that has moved on since it was
// loaded would undo the other window's changes, so it is refused.
TEST_F(ProjectsApi, ASaveNamingAnOlderRevisionIsRefused) {
    fs::path folder = testing::make_folder("Revisions");
    write_text(folder / "a.jpg", "");
    testing::Answer created = create(folder);
    testing::Answer loaded = load(folder.string());
    // One quoted text without inner quotes; a weak tag such as W/"abc" does not fit.
    const std::regex STRONG_TAG(R"("[^"]+")");
    ASSERT_TRUE(std::regex_match(created.header("ETag"), STRONG_TAG)) << created.header("ETag");
    ASSERT_TRUE(std::regex_match(loaded.header("ETag"), STRONG_TAG)) << loaded.header("ETag");
    EXPECT_EQ(loaded.header("ETag"), created.header("ETag"));  // loading changes nothing

    // Fixes the folder. The lambda has the same name as the fixture's method, so `this->` is
    // needed to reach the method.
    auto save = [&](const std::string& if_match) { return this->save(folder, if_match); };
    testing::Answer saved = save(loaded.header("ETag"));
    ASSERT_EQ(saved.status, 200) << saved.body;
    ASSERT_TRUE(std::regex_match(saved.header("ETag"), STRONG_TAG));
    // The save turned the photo from "pending" to "ignored" and so changed the document, which
    // must show in its tag.
    EXPECT_NE(saved.header("ETag"), loaded.header("ETag"));

    // Another window marks a photo: the revision moves on.
    ASSERT_EQ(server->post("/api/photos/action", json::Object{{"project_dir", folder.string()}, {"photo_path", "a.jpg"},
                                                              {"status", "selected"}})
                  .status,
              200);
    std::string current = load(folder.string()).header("ETag");
    EXPECT_NE(current, saved.header("ETag"));
    std::string before = read_text(project_file_of(folder.string()));
    struct Case {
        std::string if_match;
        int status;
    };
    // Both older tags are well formed but outdated: 409. The weak form of the current tag does not
    // count as a match, and a list fails when none of its tags is current: also 409. The last two
    // are malformed and get 400: substr(1, size - 2) strips the quotes, turning "abc" in quotes
    // into bare abc, and the other has text after the tag.
    for (const Case& refused : {Case{saved.header("ETag"), 409}, Case{loaded.header("ETag"), 409},
                                Case{"W/" + current, 409}, Case{"\"elsewhere\", " + saved.header("ETag"), 409},
                                Case{current.substr(1, current.size() - 2), 400}, Case{current + " junk", 400}}) {
        testing::Answer answer = save(refused.if_match);
        EXPECT_EQ(answer.status, refused.status) << refused.if_match << " " << answer.body;
        EXPECT_FALSE(detail(answer).empty());
        EXPECT_EQ(read_text(project_file_of(folder.string())), before) << refused.if_match;
    }
    // The other window's mark is still there, whereas a save that got through would have left
    // "ignored".
    EXPECT_EQ(load(folder.string()).json().at("photos").at("a.jpg").at("status"), "selected");

    // A list needs just one matching tag, "*" matches any existing document, and an empty text
    // sends no header. The list is built once before the loop, so changing `current` inside does
    // not alter these values.
    for (const std::string& accepted : {"\"elsewhere\", " + current, std::string("*"), std::string()}) {
        testing::Answer answer = save(accepted);
        EXPECT_EQ(answer.status, 200) << accepted << " " << answer.body;
        // Followed from save to save so that the check after the loop can compare the last tag
        // with a fresh load.
        current = answer.header("ETag");
    }
    EXPECT_EQ(load(folder.string()).header("ETag"), current);
    // The accepted saves replaced the whole document, the other window's mark included.
    EXPECT_EQ(load(folder.string()).json().at("photos").at("a.jpg").at("status"), "ignored");
}

// A page's own photo changes move the revision on. Their answers name the revision they
// were made over, so the page follows its own changes and still cannot save over a change
// it has not seen.
TEST_F(ProjectsApi, APageFollowsTheRevisionOfItsOwnPhotoChangesOnly) {
    // The page and the other window send the same requests. What sets them apart is only whether
    // the loop lets `held` follow the answer.
    enum class Step { page_mark, page_batch, page_album, other_mark, other_save };
    struct Case {
        std::vector<Step> steps;
        int status;
    };
    // Take the last case, with revisions R0, R1 and so on. The page's mark moves R0 to R1 and
    // `held` follows to R1. The other mark moves to R2, and the batch is then made over R2, which
    // is not what the page holds, so `held` stays at R1 and the save gets 409.
    const std::vector<Case> cases{
        {{Step::page_mark}, 200},
        {{Step::page_mark, Step::page_batch, Step::page_album}, 200},
        {{Step::other_save, Step::page_mark}, 409},
        {{Step::other_mark, Step::page_mark}, 409},
        {{Step::page_mark, Step::other_mark, Step::page_batch}, 409},
    };
    const std::regex STRONG_TAG(R"("[^"]+")");
    for (std::size_t index = 0; index < cases.size(); ++index) {
        fs::path folder = testing::make_folder("Follow" + std::to_string(index));
        for (const char* name : {"a.jpg", "b.jpg"}) write_text(folder / name, "");
        ASSERT_EQ(create(folder).status, 200);
        // `current` tracks the document's real revision through all steps, whoever makes them.
        std::string current = load(folder.string()).header("ETag");
        std::string held = current;  // what the page holds: its load's revision, then what it follows
        const json::Value dir(folder.string());
        for (Step step : cases[index].steps) {
            testing::Answer answer;
            if (step == Step::page_mark || step == Step::other_mark)
                answer = server->post("/api/photos/action",
                                      json::Object{{"project_dir", dir}, {"photo_path", "a.jpg"}, {"status", "ignored"}});
            else if (step == Step::page_batch)
                answer = server->post("/api/photos/batch-action",
                                      json::Object{{"project_dir", dir},
                                                   {"actions", json::Array{json::Object{{"path", "b.jpg"},
                                                                                        {"status", "ignored"}}}}});
            else if (step == Step::page_album)
                answer = server->post("/api/photos/album", json::Object{{"project_dir", dir},
                                                                        {"photo_path", "b.jpg"},
                                                                        {"album_name", "Keepers"},
                                                                        {"action", "add"}});
            else
                answer = save(folder, "");
            ASSERT_EQ(answer.status, 200) << answer.body;
            ASSERT_TRUE(std::regex_match(answer.header("ETag"), STRONG_TAG)) << answer.header("ETag");
            // The header naming the previous revision is expected from the photo changes only, not
            // from a whole-document save.
            if (step != Step::other_save) {
                EXPECT_EQ(answer.header("X-Orvane-Previous-Revision"), current) << index;
                bool mine = step != Step::other_mark;
                // The rule a page has to keep: take the new tag only if the change was made over
                // the revision it holds. Taking it regardless would hide the other window's change
                // and let the final save overwrite it.
                if (mine && answer.header("X-Orvane-Previous-Revision") == held) held = answer.header("ETag");
            }
            current = answer.header("ETag");
        }
        testing::Answer saved = save(folder, held);
        EXPECT_EQ(saved.status, cases[index].status) << index << " " << saved.body;
        // An accepted save is the new revision; a refused one must leave the document at the
        // revision of the last step.
        EXPECT_EQ(load(folder.string()).header("ETag"), saved.status == 200 ? saved.header("ETag") : current) << index;
    }
}

}  // namespace
}  // namespace orvane
