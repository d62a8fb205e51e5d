// The recent-projects list and its removal endpoint, with and without deleting the
// project's files.
#include "config.hpp"
#include "services/project/recent_service.hpp"
#include "support/test_server.hpp"
#include "support/workspace_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace orvane {
namespace {
namespace fs = std::filesystem;
using testing::parse_plain;
using testing::project_file_of;
using testing::read_text;
using testing::write_text;

// The tests work on one manifest file from two sides: through the server's endpoints and through
// RecentService objects made in the test itself. What one side writes, the other has to see by way
// of the file, so no restart of the server comes in between.
class RecentApi : public ::testing::Test {
protected:
    void SetUp() override {
        testing::clear_appdata();
        server = testing::start_orvane();
    }
    static const fs::path& manifest() { return config::paths().projects_manifest_file; }
    // A new service is made for each call, so nothing a test sees can come from an object kept
    // since an earlier call.
    static RecentService service() { return RecentService(manifest()); }
    // The flag is a JSON value and not a bool, so that a test can also send null.
    testing::Answer remove(const std::string& path, json::Value delete_disk = false) {
        return server->post("/api/projects/recent/remove", json::Object{{"path", path}, {"delete_disk", delete_disk}});
    }
    static std::vector<std::string> paths_listed(const testing::Answer& answer) {
        std::vector<std::string> paths;
        // The parsed answer gets a name so that it outlives the loop that walks through its array.
        json::Value listed = answer.json();
        for (const auto& entry : listed.as_array()) paths.emplace_back(entry.at("path").as_string());
        return paths;
    }

    std::unique_ptr<testing::TestServer> server;
};

// Removing a path that was never listed still counts as a success, and it leaves a manifest
// holding an empty list where there was none.
TEST_F(RecentApi, NoManifestListsNothingAndARemovalCreatesAnEmptyOne) {
    testing::Answer listed = server->get("/api/projects/recent");
    EXPECT_EQ(listed.status, 200);
    EXPECT_EQ(listed.body, "[]");
    testing::Answer removed = remove("/photos/none");
    EXPECT_EQ(removed.status, 200);
    EXPECT_EQ(removed.body, R"({"status":"success","message":"Project removed from recent list."})");
    EXPECT_EQ(read_text(manifest()), "[]");
}

TEST_F(RecentApi, TenNewestFirstAndOneEntryPerFolderWhateverItsCase) {
    // Eleven registrations run against a limit of ten: p0, the oldest, falls out, and p10 down to
    // p1 remain.
    for (int i = 0; i < 11; ++i)
        service().register_recent_project("P" + std::to_string(i), "/photos/p" + std::to_string(i), "/store/p.json");
    std::vector<std::string> expected;
    for (int i = 10; i > 0; --i) expected.push_back("/photos/p" + std::to_string(i));
    EXPECT_EQ(paths_listed(server->get("/api/projects/recent")), expected);

    // The path differs from /photos/p5 only in case, so it replaces that entry and goes to the
    // front. The list then reads P5, p10, p9, p8, p7, p6, which puts p6 at index 5.
    service().register_recent_project("Renamed", "/PHOTOS/P5", std::nullopt);
    json::Value listed = server->get("/api/projects/recent").json();
    ASSERT_EQ(listed.as_array().size(), 10u);
    // Without a project file the entry has no such key at all, rather than a null.
    EXPECT_EQ(listed.at(0), (json::Object{{"name", "Renamed"}, {"path", "/PHOTOS/P5"}}));
    EXPECT_EQ(paths_listed(server->get("/api/projects/recent")).at(5), "/photos/p6");
    // The manifest is plain JSON, each entry in the order name, path, project_file.
    json::Value stored = parse_plain(read_text(manifest()));
    // Index 1 is p10, which was registered with a project file and so has all three keys.
    EXPECT_EQ(testing::keys_of(stored.at(1)), (std::vector<std::string>{"name", "path", "project_file"}));

    // The newest registration takes the front, which moves the renamed project from index 0 to
    // index 1.
    service().register_recent_project("Slashed", "\\photos\\p10", "");
    EXPECT_EQ(server->get("/api/projects/recent").json().as_array().size(), 10u);
    EXPECT_EQ(paths_listed(server->get("/api/projects/recent")).at(1), "/PHOTOS/P5");
}

// Every kind of damage: the file as it was is kept beside, one line says so, the usable
// entries stay listed and the program goes on with them.
TEST_F(RecentApi, DamagedManifestsAreKeptBesideAndTheUsableEntriesServe) {
    struct Case {
        std::string content;
        std::string listed;  // the answer, and the manifest afterwards ("" for no manifest)
    };
    // The key z is unknown to the list, yet it has to survive in the answer and in the rewritten
    // manifest.
    const std::string usable = R"({"name": "C", "path": "/c", "z": 1})";
    // The cases fall into two groups. Where the text does not parse or is not an array, nothing is
    // usable and no manifest remains. Where it is an array, entries that are not objects, lack a
    // name or have a path that is not a string are dropped one by one: the array of two strings
    // leaves an empty list, and the last case keeps only C.
    for (const Case& c : {Case{R"({"path": "/a", "name": "A"})", ""}, Case{"{}", ""}, Case{R"(["/a", "/b"])", "[]"},
                          Case{"[{\"name\": \"\xff\", \"path\": \"/a\"}]", ""}, Case{"[{broken", ""},
                          Case{R"([1, "x", {"path": "/a"}, {"name": "N", "path": 5, "extra": true}, )" + usable + "]",
                               "[" + usable + "]"}}) {
        // Copies kept from the case before are cleared away, since exactly one is expected further
        // down.
        for (const fs::path& old : testing::kept_aside(manifest())) fs::remove(old);
        write_text(manifest(), c.content);
        ::testing::internal::CaptureStdout();
        testing::Answer answer = server->get("/api/projects/recent");
        std::string printed = ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(answer.status, 200) << c.content;
        // The client gets a plain empty list even where no manifest remains, so damage never shows
        // as a failed request.
        EXPECT_EQ(answer.json(), parse_plain(c.listed.empty() ? "[]" : c.listed)) << c.content;
        EXPECT_EQ(printed.rfind("Warning: Failed to read recent projects: ", 0), 0u) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        std::vector<fs::path> kept = testing::kept_aside(manifest());
        ASSERT_EQ(kept.size(), 1u) << c.content;
        // The copy has to match byte for byte, including the byte that is not valid UTF-8.
        EXPECT_EQ(read_text(kept[0]), c.content);
        if (c.listed.empty()) EXPECT_FALSE(fs::exists(manifest())) << c.content;
        else EXPECT_EQ(parse_plain(read_text(manifest())), parse_plain(c.listed));
        // Registering and removing go on from what was usable.
        service().register_recent_project("B", "/b", std::nullopt);
        // Only the last case still lists C. In the others this removal finds nothing, so every
        // case ends with B alone.
        EXPECT_EQ(remove("/c").status, 200);
        EXPECT_EQ(parse_plain(read_text(manifest())), parse_plain(R"([{"name": "B", "path": "/b"}])")) << c.content;
    }
}

TEST_F(RecentApi, ADamagedManifestIsKeptBesideAndAByteOrderMarkIsRead) {
    // A byte order mark before the array is not damage: the entry after it is read as usual.
    write_text(manifest(), "\xEF\xBB\xBF[{\"name\": \"A\", \"path\": \"/a\"}]");
    EXPECT_EQ(paths_listed(server->get("/api/projects/recent")), std::vector<std::string>{"/a"});

    // The text breaks off inside the second entry. The first one is complete, but the whole does
    // not parse, so it is not rescued and the list comes back empty.
    std::string truncated = R"([{"name": "A", "path": "/a"}, {"name": "B", "pa)";
    write_text(manifest(), truncated);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(server->get("/api/projects/recent").body, "[]");
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Warning: Failed to read recent projects: ", 0), 0u);
    std::size_t kept_at = printed.find("it is kept as '");
    ASSERT_NE(kept_at, std::string::npos) << printed;
    // The phrase searched for is 15 characters long, counting its opening quote, so the path
    // starts at kept_at + 15 and runs up to the next quote.
    fs::path kept = printed.substr(kept_at + 15, printed.find('\'', kept_at + 15) - kept_at - 15);
    EXPECT_EQ(kept.parent_path(), manifest().parent_path());
    EXPECT_EQ(read_text(kept), truncated);
    // A registration after the damage writes a new manifest and has to leave the kept copy as it
    // is.
    service().register_recent_project("C", "/c", std::nullopt);
    EXPECT_EQ(read_text(kept), truncated);
}

// Each thread uses a service object of its own, so a lock inside one object would not be enough:
// the whole read, change and write of the file has to exclude the others. Eight clients stay below
// the limit of ten, so a missing entry can only be a lost update.
TEST_F(RecentApi, SimultaneousRegistrationsAreAllKept) {
    constexpr int CLIENTS = 8;
    // A lost update depends on timing, so the race is run several times, each round from an empty
    // list.
    for (int round = 0; round < 5; ++round) {
        testing::clear_appdata();
        std::vector<std::thread> clients;
        for (int i = 0; i < CLIENTS; ++i)
            clients.emplace_back([i] { service().register_recent_project("P", "/photos/p" + std::to_string(i), "/p.json"); });
        for (auto& client : clients) client.join();
        std::vector<std::string> listed = paths_listed(server->get("/api/projects/recent"));
        EXPECT_EQ(listed.size(), std::size_t(CLIENTS)) << "round " << round;
    }
    // A removal meanwhile takes out its own entry and nothing else.
    std::thread remover([this] { remove("/photos/p0"); });
    std::thread registrar([] { service().register_recent_project("Q", "/photos/q", std::nullopt); });
    remover.join();
    registrar.join();
    std::vector<std::string> listed = paths_listed(server->get("/api/projects/recent"));
    // One entry goes and one comes: 8 - 1 + 1 = 8. The two counts below make sure that it is the
    // right ones.
    EXPECT_EQ(listed.size(), std::size_t(CLIENTS));
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "/photos/p0"), 0);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "/photos/q"), 1);
}

TEST_F(RecentApi, RemovalWithoutDeletingKeepsTheDocument) {
    write_text(project_file_of("/photos/keep"), "{}");
    service().register_recent_project("K", "/photos/keep", std::nullopt);
    // A null flag counts as not deleting, and the entry is found although the case of its path
    // differs.
    EXPECT_EQ(remove("/Photos/Keep", nullptr).status, 200);
    EXPECT_EQ(read_text(manifest()), "[]");
    EXPECT_TRUE(fs::exists(project_file_of("/photos/keep")));
}

// The document names a second file under custom_save_path. Deletion has to read that path before
// the document goes, then remove both files and the entry in the list.
TEST_F(RecentApi, DeletingFromDiskRemovesTheDocumentAndItsOwnJsonFile) {
    fs::path place = testing::make_folder("custom");
    fs::path custom = place / "trip.json";
    write_text(custom, "{}");
    fs::path document = project_file_of("/photos/trip");
    // The path is pasted into the JSON text without escaping, so it must not contain quotes or
    // backslashes.
    write_text(document, R"({"settings": {"custom_save_path": ")" + custom.string() + R"("}})");
    service().register_recent_project("T", "/photos/trip", std::nullopt);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(remove("/photos/trip", true).status, 200);
    // The one line printed names the document; the removal of the custom file is not reported.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Deleted project config from disk: " + document.string() + "\n");
    EXPECT_FALSE(fs::exists(custom));
    EXPECT_FALSE(fs::exists(document));
    EXPECT_EQ(read_text(manifest()), "[]");
}

// The custom path comes from the document, so its target is checked before anything is deleted. A
// wrong extension, a folder, a symbolic link and a missing file are each left alone, while the
// document itself still goes and the request succeeds. No project is registered here, so deletion
// does not depend on an entry in the list.
TEST_F(RecentApi, DeletingFromDiskLeavesAnythingButARegularJsonFileAlone) {
    fs::path place = testing::make_folder("others");
    write_text(place / "photo.jpg", "bytes");
    write_text(place / "target.json", "{}");
    fs::create_directories(place / "folder.json");
    fs::create_symlink(place / "target.json", place / "link.json");
    for (const fs::path& named : {place / "photo.jpg", place / "folder.json", place / "link.json", place / "none.json"}) {
        fs::path document = project_file_of("/photos/others");
        write_text(document, R"({"settings": {"custom_save_path": ")" + named.string() + R"("}})");
        EXPECT_EQ(remove("/photos/others", true).status, 200) << named;
        EXPECT_FALSE(fs::exists(document)) << named;
    }
    EXPECT_TRUE(fs::exists(place / "photo.jpg"));
    EXPECT_TRUE(fs::is_directory(place / "folder.json"));
    EXPECT_TRUE(fs::exists(place / "target.json"));
    // Neither the link nor the file it points to may be touched.
    EXPECT_TRUE(fs::is_symlink(place / "link.json"));
}

TEST_F(RecentApi, DeletingFromDiskRemovesOnlyARegularFileAtTheDocumentsPath) {
    fs::path document = project_file_of("/photos/odd-kinds");
    fs::path place = testing::make_folder("kinds");
    write_text(place / "target.json", "{}");
    // Creating a folder inside makes a folder at the document's own path, and one that is not
    // empty.
    auto make_folder = [&] { fs::create_directories(document / "inside"); };
    auto make_link = [&] { fs::create_symlink(place / "target.json", document); };
    // The two lambdas have different types; wrapping them in std::function lets one list hold
    // both.
    for (const auto& make : {std::function<void()>(make_folder), std::function<void()>(make_link)}) {
        fs::remove_all(document);
        make();
        service().register_recent_project("O", "/photos/odd-kinds", std::nullopt);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(remove("/photos/odd-kinds", true).status, 200);
        EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("Warning: Failed to delete project config from disk: ", 0),
                  0u);
        // symlink_status does not follow links, so this asks for the link itself and not for its
        // target.
        EXPECT_TRUE(fs::exists(fs::symlink_status(document)));
        // The entry leaves the list although the deletion on disk was refused: a warning is
        // printed and the request still succeeds.
        EXPECT_TRUE(service().get_recent_projects().empty());
    }
    fs::remove_all(document);
    // std::filesystem::remove would delete an empty folder without an error, so this case needs a
    // check of the file's kind and not just a failing removal.
    fs::create_directories(document);  // an empty folder too
    EXPECT_EQ(remove("/photos/odd-kinds", true).status, 200);
    EXPECT_TRUE(fs::is_directory(document));
    fs::remove_all(document);
    EXPECT_TRUE(fs::exists(place / "target.json"));
}

TEST_F(RecentApi, DeletingFromDiskWithOddDocuments) {
    // No document: nothing deleted, nothing printed.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(remove("/photos/nothing", true).status, 200);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    // Not JSON: no custom file is looked for; the document goes.
    fs::path document = project_file_of("/photos/odd");
    for (const char* text : {"{not json", "   ", R"({"photos": {}})", R"({"settings": {"custom_save_path": ""}})",
                             R"({"settings": {"custom_save_path": null}})"}) {
        write_text(document, text);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(remove("/photos/odd", true).status, 200) << text;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Deleted project config from disk: " + document.string() + "\n");
        EXPECT_FALSE(fs::exists(document)) << text;
    }

    // Shapes that cannot be read fail the request and keep the document and the entry.
    service().register_recent_project("O", "/photos/odd", std::nullopt);
    // These texts are not shaped like a project document, or hold a byte that is not valid UTF-8.
    // Unlike the broken texts above, they stop the removal before anything changes, on disk or in
    // the list.
    for (const char* text : {"[1]", R"({"settings": []})", R"({"settings": {"custom_save_path": 5}})",
                             "{\"settings\": \"\xff\"}"}) {
        write_text(document, text);
        EXPECT_EQ(remove("/photos/odd", true).status, 500) << text;
        EXPECT_EQ(read_text(document), text);
        EXPECT_EQ(service().get_recent_projects().size(), 1u);
    }
    // A missing path and a flag that is neither a boolean nor null are turned down as invalid
    // input, before any removal.
    EXPECT_EQ(server->post("/api/projects/recent/remove", json::Object{{"delete_disk", true}}).status, 422);
    EXPECT_EQ(server->post("/api/projects/recent/remove", json::Object{{"path", "/p"}, {"delete_disk", "maybe"}}).status,
              422);
}

}  // namespace
}  // namespace orvane
